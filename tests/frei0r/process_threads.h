// The threads of this process, for tests that check that no thread is left.
#ifndef FENDREL_TESTS_FREI0R_PROCESS_THREADS_H
#define FENDREL_TESTS_FREI0R_PROCESS_THREADS_H

#if defined(_WIN32)
#  include <windows.h>
#  include <tlhelp32.h>
#else
#  include <dirent.h>
#  include <unistd.h>
#endif

// The threads the system lists for this process; -1 where it cannot list them.
inline int ThreadsOfProcess() {
#if defined(_WIN32)
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return count;
#else
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
#endif
}

// The threads listed once they have come down to `expected`, or after a
// second: a joined thread's end reaches its joiner a moment before the
// system takes it off the list.
inline int ThreadsOfProcessOnceEnded(int expected) {
    int count = ThreadsOfProcess();
    for (int i = 0; i < 100 && count > expected; ++i) {
#if defined(_WIN32)
        Sleep(10);
#else
        usleep(10000);
#endif
        count = ThreadsOfProcess();
    }
    return count;
}

#endif
