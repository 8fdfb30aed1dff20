// The JavaScript side of web/input.cpp: Module.stdin, set up by
// qchess-worker.js, holds the lines posted to the engine.
//   Shared ring build: read blocks in Atomics.wait, waiting looks at the ring.
//   Asyncify build: read sleeps until a line is posted; waiting hands the
//   worker's event loop a turn every few milliseconds so that stop gets in.
// An import that slept is called again while Asyncify rewinds, and must then
// call handleSleep again to take the value it was woken with.
mergeInto(LibraryManager.library, {
#if ASYNCIFY
  qchessread: function (buf, len) {
    return Asyncify.handleSleep(function (wake) {
      Module['stdin'].read(len, function (bytes) {
        HEAPU8.set(bytes, buf);
        wake(bytes.length);
      });
    });
  },
  qchesswaiting: function () {
    var stdin = Module['stdin'];
    if (Asyncify.state === Asyncify.State.Normal && !stdin.due()) return stdin.waiting();
    return Asyncify.handleSleep(function (wake) {
      stdin.yieldturn(function () { wake(stdin.waiting()); });
    });
  },
#else
  qchessread: function (buf, len) {
    var bytes = Module['stdin'].read(len);
    HEAPU8.set(bytes, buf);
    return bytes.length;
  },
  qchesswaiting: function () {
    return Module['stdin'].waiting();
  },
#endif
});
