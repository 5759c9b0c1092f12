/* purge_replica: the INFILE purge's system calls without the rest of
 * FAXPOST, to tell what the directory costs from what the program costs.
 *
 *   purge_replica DIR MODE
 *
 * Deletes the files of DIR last written more than a day ago. MODE adds up:
 *   1  for each stale file, read user.DOSATTRIB (relative to the directory,
 *      as the DOS attribute rule does) and look at the entry once more right
 *      before the deletion, as the purge's re-check does
 *   2  read the whole directory first and go through it in inode order, as
 *      GNU find does for a directory of more than 10,000 entries (memory
 *      grows with the directory)
 * MODE 1 is FAXPOST's pattern, MODE 0 and 2 are find's. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

struct entry {
    ino_t ino;
    char name[256];
};

static int by_inode(const void *a, const void *b)
{
    ino_t x = ((const struct entry *)a)->ino, y = ((const struct entry *)b)->ino;
    return x < y ? -1 : x > y;
}

#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif

/* The attribute of NAME relative to DFD: getxattrat where the kernel has
 * it (Linux 6.13 on), else getxattr on the joined path. */
static void read_attribute(int dfd, const char *dir, const char *name)
{
    static int no_getxattrat;
    unsigned char value[256];
    if (!no_getxattrat) {
        struct {
            unsigned long long value;
            unsigned size, flags;
        } args = {(unsigned long long)(unsigned long)value, sizeof value, 0};
        if (syscall(SYS_getxattrat, dfd, name, AT_SYMLINK_NOFOLLOW, "user.DOSATTRIB", &args,
                    sizeof args) >= 0 || (errno != ENOSYS && errno != EPERM))
            return;
        no_getxattrat = 1;
    }
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", dir, name);
    lgetxattr(path, "user.DOSATTRIB", value, sizeof value);
}

static void visit(int dfd, const char *dir, const char *name, int mode, time_t limit)
{
    struct stat st;
    if (name[0] == '.' || fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || st.st_mtime >= limit)
        return;
    if (mode & 1) {
        read_attribute(dfd, dir, name);
        if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return;
    }
    unlinkat(dfd, name, 0);
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: purge_replica DIR MODE\n");
        return 2;
    }
    const char *dir = argv[1];
    int mode = atoi(argv[2]);
    time_t limit = time(NULL) - 86400;
    int dfd = open(dir, O_RDONLY | O_DIRECTORY);
    DIR *d = dfd < 0 ? NULL : fdopendir(dfd);
    if (!d)
        return 1;
    struct dirent *e;
    if (!(mode & 2)) {
        while ((e = readdir(d)))
            visit(dfd, dir, e->d_name, mode, limit);
        return 0;
    }
    size_t n = 0, room = 1024;
    struct entry *all = malloc(room * sizeof *all);
    while (all && (e = readdir(d))) {
        if (n == room)
            all = realloc(all, (room *= 2) * sizeof *all);
        if (!all)
            break;
        all[n].ino = e->d_ino;
        snprintf(all[n].name, sizeof all[n].name, "%s", e->d_name);
        ++n;
    }
    if (!all)
        return 1;
    qsort(all, n, sizeof *all, by_inode);
    for (size_t i = 0; i < n; ++i)
        visit(dfd, dir, all[i].name, mode, limit);
    free(all);
    return 0;
}
