/* A file whose reads hang, as a network share that stopped answering: read, pread, pread64 and
 * readv on a descriptor whose path holds a given text block once that many bytes of it were read.
 * Asked to, every call that names such a path (a look-up with stat or lstat, an open, access)
 * hangs too, from the start when no byte is to be read first, else once a read has hung: a
 * file that stops answering as a whole, or a whole folder when the text names it.
 *
 * As a preloaded library (LD_PRELOAD=libquellon_stall_read.so), for a whole program, set by the
 * environment, read when a descriptor is first read from:
 *   QUELLON_STALL_PATH   the text a stalled file's path holds (unset: nothing stalls)
 *   QUELLON_STALL_AFTER  bytes read normally before the stall (0: the first read hangs)
 *   QUELLON_STALL_MS     how long each stalled read waits before it goes on (unset or 0: for ever,
 *                        or until the control file is gone)
 *   QUELLON_STALL_UNTIL  a control file: a stalled read goes on once it is removed
 *   QUELLON_STALL_REPORT a file made when a read stalls, for a test to wait on
 * Linked into a test program (the same source), the test sets it with quellon_stall_set. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Stalls the reads of files whose path holds `pattern` (NULL: none), once `after` bytes were
 * read from that descriptor, for `ms` milliseconds each (0: until quellon_stall_release). Applies
 * to descriptors first read from after the call. */
void quellon_stall_set(const char* pattern, long after, long ms);
/* Whether calls that name a stalled path (stat, lstat, open, access) hang as its reads do;
 * QUELLON_STALL_CALLS=1 for a preloaded library. Off after each quellon_stall_set. */
void quellon_stall_calls(int on);
/* Lets every stalled read go on, now and from now on, until the next quellon_stall_set. */
void quellon_stall_release(void);
/* How many reads are stalled right now. */
int quellon_stall_waiting(void);
/* How many reads have stalled since the last quellon_stall_set. */
int quellon_stall_count(void);

#ifdef __cplusplus
}
#endif
