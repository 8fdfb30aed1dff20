// Test helper: the LD_PRELOAD list that puts the clock shim into the program
// under test. When the test itself is instrumented, the ASan runtime has to
// come first, so the program gets it too.
#pragma once

#include <link.h>

#include <cstring>
#include <string>

inline std::string asanruntime() {
  std::string found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        if (info->dlpi_name && std::strstr(info->dlpi_name, "libasan"))
          *static_cast<std::string*>(data) = info->dlpi_name;
        return 0;
      },
      &found);
  return found;
}

inline std::string shimpreload() {
  const std::string asan = asanruntime();
  return asan.empty() ? std::string(QCHESS_SHIM) : asan + ":" + QCHESS_SHIM;
}
