// The threads of this process, for tests that check that no thread is left.
#ifndef FENDREL_TESTS_FREI0R_PROCESS_THREADS_H
#define FENDREL_TESTS_FREI0R_PROCESS_THREADS_H

#include <dirent.h>

// The entries of /proc/self/task, one a thread; -1 where it cannot be read.
inline int ThreadsOfProcess() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

#endif
