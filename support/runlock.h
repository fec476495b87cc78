// The locks that give a run its working directory and its error file to
// itself, and the end of a run that a signal interrupts.
//
// Owns the descriptor of the folder's lock file and the error file's
// descriptor as the signal handler knows it. Invariant: a lock is an fcntl
// lock held on an open descriptor, which the system releases when the
// process ends however it ends (kill -9 included), so a lock file left
// behind never stops a later run; and a lock file is removed only by the
// process that holds its lock, while it holds it.
#pragma once

// Takes the working directory for this run: an exclusive lock on `path`
// (made when missing), which then holds this process's id as text and is
// removed when the process ends (exit, fatal message or interrupt). Ends
// the run with message 28 when another run holds the lock (naming its
// process), or when the file cannot be opened or locked (a folder of that
// name, no permission): a run without its lock could break another.
void LockWorkingDirectory(const char* path);

// Opens the error file for writing, locked against every other run that
// names the same file (runs in other folders sharing one GELVOERR), and
// only then truncates it, so that a refused run leaves the other run's
// messages whole. Ends the run with message 28 when another run holds the
// file (naming its process) or when it cannot be opened. A terminal, a
// pipe or /dev/null is neither locked nor truncated. Returns the
// descriptor.
int OpenLockedErrorFile(const char* path);

// From now on SIGINT, SIGTERM and SIGHUP (unless ignored, as for a
// background job) end the run at once with exit code 128 + signal: the
// error file gets a line naming the signal after the messages it holds,
// and the lock file is removed. Only write, unlink and _exit are used
// there: the run may be stopped anywhere, inside stdio or malloc too.
void InterruptEndsRun();
// The error file's descriptor for that line (-1: none, standard error
// alone), and whether the console gets the line as well (not under -v).
void InterruptWritesTo(int errorFd);
void InterruptEchoes(bool echo);
