// The standard streams and descriptor duplication of this build's programs
// under node (cmake/toolchain-wasm.cmake links it into each of them).
//
// Emscripten 3.1.6 with NODERAWFS takes every standard stream for a
// terminal, so isatty says yes to a pipe or a file; here each stream is a
// terminal only when node says its descriptor is one.
//
// It duplicates a descriptor by opening its path again: the standard streams
// have no path, so dup(1) fails, and dup2(file, 1) closes node's own
// standard output for good. GoogleTest's CaptureStdout and CaptureStderr are
// built on those two calls. Here a duplicate is a second entry for the same
// node descriptor, which is closed only with the last entry that uses it.
// (The entries keep positions of their own, which the capture, writing
// through one of them only, never notices.)
mergeInto(LibraryManager.library, {
  ksound_mark_terminals__deps: ['$FS'],
  ksound_mark_terminals__postset: 'addOnPreMain(_ksound_mark_terminals);',
  ksound_mark_terminals: function() {
    var tty = require('tty');
    for (var fd = 0; fd < 3; fd++) {
      var stream = FS.getStream(fd);
      if (stream) stream.tty = tty.isatty(fd);
    }
  },

  $KsoundSharedDescriptors__deps: ['$FS'],
  $KsoundSharedDescriptors: {
    share: function(stream, fd) {
      if (!stream.ksoundUsers) stream.ksoundUsers = {count: 1};
      stream.ksoundUsers.count++;
      var copy = Object.assign({}, stream, {fd: fd});
      FS.streams[fd] = copy;
      return fd;
    },
    close: function(stream) {
      if (stream.ksoundUsers && stream.ksoundUsers.count > 1) {
        stream.ksoundUsers.count--;
        FS.closeStream(stream.fd);
      } else {
        FS.close(stream);
      }
    },
  },

  __syscall_dup__deps: ['$FS', '$SYSCALLS', '$KsoundSharedDescriptors'],
  __syscall_dup__sig: 'ii',
  __syscall_dup__proxy: 'sync',
  __syscall_dup: function(fd) {
    try {
      var stream = SYSCALLS.getStreamFromFD(fd);
      return KsoundSharedDescriptors.share(stream, FS.nextfd());
    } catch (e) {
      if (typeof FS == 'undefined' || !(e instanceof FS.ErrnoError)) throw e;
      return -e.errno;
    }
  },

  __syscall_dup3__deps: ['$FS', '$SYSCALLS', '$KsoundSharedDescriptors'],
  __syscall_dup3__sig: 'iiii',
  __syscall_dup3__proxy: 'sync',
  __syscall_dup3: function(fd, suggestFD, flags) {
    try {
      var stream = SYSCALLS.getStreamFromFD(fd);
      if (stream.fd === suggestFD) return -{{{ cDefine('EINVAL') }}};
      var previous = FS.getStream(suggestFD);
      if (previous) KsoundSharedDescriptors.close(previous);
      return KsoundSharedDescriptors.share(stream, suggestFD);
    } catch (e) {
      if (typeof FS == 'undefined' || !(e instanceof FS.ErrnoError)) throw e;
      return -e.errno;
    }
  },

  fd_close__deps: ['$FS', '$SYSCALLS', '$KsoundSharedDescriptors'],
  fd_close__sig: 'ii',
  fd_close__proxy: 'sync',
  fd_close: function(fd) {
    try {
      KsoundSharedDescriptors.close(SYSCALLS.getStreamFromFD(fd));
      return 0;
    } catch (e) {
      if (typeof FS == 'undefined' || !(e instanceof FS.ErrnoError)) throw e;
      return e.errno;
    }
  },
});
