/* A disk slower than this machine's, for the walk's benchmark: a FUSE file system holding one
 * file, "disk", the copy of a disk image kept in memory, whose reads are answered only after
 * the time the modelled disk would take. A loop device with direct I/O over that file gives a
 * block device with the model's timing.
 *
 * Usage: kivo3-slowdisk IMAGE MOUNTPOINT MODEL
 *   MODEL "none"    answers at once (to build what the image holds);
 *         "flat:MS" every read takes MS milliseconds, any number of them at once (a network or
 *                   USB disk);
 *         "7200"    one read at a time, the soonest reached first, as a 7200 rpm disk: a seek that
 *                   grows with the distance, the wait for the sector to come round, and a
 *                   read-ahead segment that holds what follows the last read;
 *         "7200:nearest" the same, taking the read nearest to the head first instead of the
 *                   one it reaches soonest (a drive without rotational ordering).
 * It runs in the foreground until the file system is unmounted or it gets SIGTERM. Writes are
 * refused: the image is attached read-only. */

#define FUSE_USE_VERSION 35
#define _GNU_SOURCE

#include <errno.h>
#include <fuse_lowlevel.h>
#include <math.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum model { NONE, FLAT, ROTATING };

/* The 7200 rpm disk: one revolution in 8.33 ms, about 1 MiB per track (a disk of about 1 TB),
 * seeks from 0.6 ms between neighbouring tracks to 15 ms across the whole disk, and a segment
 * of 256 KiB read ahead after each read, as fast as the platter turns. */
static const double Revolution = 60.0 / 7200;
static const double TrackBytes = 1 << 20;
static const double DiskBytes = 1e12;
static const double ShortSeek = 0.6e-3, FullSeek = 15e-3;
static const double SegmentBytes = 256 << 10;
static const double CommandOverhead = 0.05e-3; /* also what a read from the segment costs */

struct request {
    fuse_req_t req;
    off_t offset;
    size_t size;
    double due; /* FLAT: when it is answered */
    struct request *next;
};

static char *image;
static size_t imageSize;
static enum model model;
static double flatLatency;
static int byDistance; /* "7200:nearest": the nearest read first, not the soonest reached */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t arrived = PTHREAD_COND_INITIALIZER;
static struct request *head, *tail; /* in order of arrival */
static int stopping;

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void sleepUntil(double when)
{
    struct timespec t;
    t.tv_sec = (time_t)when;
    t.tv_nsec = (long)((when - (double)t.tv_sec) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL) == EINTR)
        ;
}

static void answer(struct request *r)
{
    size_t size = r->size;
    if ((size_t)r->offset >= imageSize)
        size = 0;
    else if (size > imageSize - (size_t)r->offset)
        size = imageSize - (size_t)r->offset;
    fuse_reply_buf(r->req, image + r->offset, size);
    free(r);
}

/* The head's state for the rotating model. */
static double headAt; /* byte offset under the head after the last read */
static double segmentFrom, segmentTo; /* what the segment may hold once read */
static double segmentSince; /* when the drive began filling the segment */

static double serviceTime(const struct request *r, double start)
{
    const double from = (double)r->offset, to = from + (double)r->size;
    /* What the drive has read ahead by now. */
    const double filled = segmentFrom
            + fmin(segmentTo - segmentFrom, (start - segmentSince) * TrackBytes / Revolution);
    if (from >= segmentFrom && to <= filled)
        return CommandOverhead;
    const double distance = fabs(from - headAt);
    double seek = 0;
    if (distance >= TrackBytes)
        seek = ShortSeek + (FullSeek - ShortSeek) * sqrt(distance / DiskBytes);
    /* The platter turns all the time: the sector comes round at its angle. */
    const double ready = start + CommandOverhead + seek;
    const double angle = fmod(from, TrackBytes) / TrackBytes;
    const double turned = fmod(ready, Revolution) / Revolution;
    double wait = angle - turned;
    if (wait < 0)
        wait += 1;
    return CommandOverhead + seek + wait * Revolution + (to - from) / TrackBytes * Revolution;
}

/* Takes the queued read that the head reaches first, a read from the segment first (what a
 * drive's command queueing does). */
static struct request *nearest(double start)
{
    struct request **best = NULL;
    double bestCost = 0;
    for (struct request **at = &head; *at; at = &(*at)->next) {
        double cost = serviceTime(*at, start);
        if (byDistance && cost > CommandOverhead)
            cost = fabs((double)(*at)->offset - headAt);
        if (!best || cost < bestCost) {
            best = at;
            bestCost = cost;
        }
    }
    struct request *taken = *best;
    *best = taken->next;
    if (tail == taken) {
        tail = NULL;
        for (struct request *r = head; r; r = r->next)
            tail = r;
    }
    return taken;
}

static void *serve(void *unused)
{
    (void)unused;
    prctl(PR_SET_TIMERSLACK, 1UL);
    pthread_mutex_lock(&lock);
    for (;;) {
        while (!head && !stopping)
            pthread_cond_wait(&arrived, &lock);
        if (stopping)
            break;
        struct request *r;
        if (model == FLAT) {
            r = head;
            head = r->next;
            if (!head)
                tail = NULL;
            pthread_mutex_unlock(&lock);
            sleepUntil(r->due);
        } else {
            const double start = now();
            r = nearest(start);
            pthread_mutex_unlock(&lock);
            const double done = start + serviceTime(r, start);
            sleepUntil(done);
            const double end = (double)r->offset + (double)r->size;
            if ((double)r->offset >= segmentFrom && end <= segmentTo) {
                /* Served from the segment: the head went on reading ahead meanwhile. */
                headAt = fmin(segmentTo,
                              segmentFrom + (done - segmentSince) * TrackBytes / Revolution);
            } else {
                segmentFrom = end;
                segmentTo = end + SegmentBytes;
                segmentSince = done;
                headAt = end;
            }
        }
        answer(r);
        pthread_mutex_lock(&lock);
    }
    pthread_mutex_unlock(&lock);
    return NULL;
}

static const fuse_ino_t DiskInode = 2;

static void fillStat(fuse_ino_t ino, struct stat *st)
{
    memset(st, 0, sizeof *st);
    st->st_ino = ino;
    if (ino == FUSE_ROOT_ID) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
    } else {
        st->st_mode = S_IFREG | 0444;
        st->st_nlink = 1;
        st->st_size = (off_t)imageSize;
    }
}

static void doInit(void *userdata, struct fuse_conn_info *conn)
{
    (void)userdata;
    /* The loop device's direct reads come as background requests: let many wait at once. */
    conn->max_background = 256;
    conn->congestion_threshold = 192;
    if (conn->capable & FUSE_CAP_ASYNC_DIO)
        conn->want |= FUSE_CAP_ASYNC_DIO;
}

static void doLookup(fuse_req_t req, fuse_ino_t parent, const char *name)
{
    if (parent != FUSE_ROOT_ID || strcmp(name, "disk") != 0) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    struct fuse_entry_param e;
    memset(&e, 0, sizeof e);
    e.ino = DiskInode;
    e.attr_timeout = e.entry_timeout = 3600;
    fillStat(DiskInode, &e.attr);
    fuse_reply_entry(req, &e);
}

static void doGetattr(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi)
{
    (void)fi;
    struct stat st;
    fillStat(ino, &st);
    fuse_reply_attr(req, &st, 3600);
}

static void doOpen(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi)
{
    if (ino != DiskInode) {
        fuse_reply_err(req, EISDIR);
        return;
    }
    if ((fi->flags & O_ACCMODE) != O_RDONLY) {
        fuse_reply_err(req, EROFS);
        return;
    }
    fi->direct_io = 1; /* every read reaches the model, none is kept by the kernel */
    fi->keep_cache = 0;
    fuse_reply_open(req, fi);
}

static void doRead(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off,
                   struct fuse_file_info *fi)
{
    (void)ino;
    (void)fi;
    struct request *r = calloc(1, sizeof *r);
    if (!r) {
        fuse_reply_err(req, ENOMEM);
        return;
    }
    r->req = req;
    r->offset = off;
    r->size = size;
    if (model == NONE) {
        answer(r);
        return;
    }
    r->due = now() + flatLatency;
    pthread_mutex_lock(&lock);
    if (tail)
        tail->next = r;
    else
        head = r;
    tail = r;
    pthread_cond_signal(&arrived);
    pthread_mutex_unlock(&lock);
}

static void doReaddir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off,
                      struct fuse_file_info *fi)
{
    (void)fi;
    if (ino != FUSE_ROOT_ID) {
        fuse_reply_err(req, ENOTDIR);
        return;
    }
    char buffer[512];
    size_t used = 0;
    struct stat st;
    const char *names[] = {".", "..", "disk"};
    const fuse_ino_t inodes[] = {FUSE_ROOT_ID, FUSE_ROOT_ID, DiskInode};
    for (off_t i = off; i < 3; ++i) {
        fillStat(inodes[i], &st);
        const size_t entry =
                fuse_add_direntry(req, buffer + used, sizeof buffer - used, names[i], &st, i + 1);
        if (used + entry > sizeof buffer || used + entry > size)
            break;
        used += entry;
    }
    fuse_reply_buf(req, buffer, used);
}

static const struct fuse_lowlevel_ops operations = {
    .init = doInit,
    .lookup = doLookup,
    .getattr = doGetattr,
    .open = doOpen,
    .read = doRead,
    .readdir = doReaddir,
};

static int loadImage(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (!file)
        return -1;
    if (fseeko(file, 0, SEEK_END) != 0) {
        fclose(file);
        return -1;
    }
    imageSize = (size_t)ftello(file);
    rewind(file);
    /* Memory of the process's own, which dropping the system's caches leaves in place. */
    image = malloc(imageSize ? imageSize : 1);
    const int ok = image && fread(image, 1, imageSize, file) == imageSize;
    fclose(file);
    return ok ? 0 : -1;
}

int main(int argc, char *argv[])
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s IMAGE MOUNTPOINT none|flat:MS|7200|7200:nearest\n", argv[0]);
        return 2;
    }
    if (strcmp(argv[3], "none") == 0) {
        model = NONE;
    } else if (strncmp(argv[3], "flat:", 5) == 0) {
        model = FLAT;
        flatLatency = atof(argv[3] + 5) / 1000;
    } else if (strcmp(argv[3], "7200") == 0 || strcmp(argv[3], "7200:nearest") == 0) {
        model = ROTATING;
        byDistance = argv[3][4] == ':';
    } else {
        fprintf(stderr, "unknown model %s\n", argv[3]);
        return 2;
    }
    if (loadImage(argv[1]) != 0) {
        perror(argv[1]);
        return 1;
    }

    char *options[] = {argv[0], "-o", "fsname=kivo3-slowdisk", NULL};
    struct fuse_args args = FUSE_ARGS_INIT(3, options);
    struct fuse_session *session = fuse_session_new(&args, &operations, sizeof operations, NULL);
    if (!session)
        return 1;
    if (fuse_set_signal_handlers(session) != 0 || fuse_session_mount(session, argv[2]) != 0) {
        fuse_session_destroy(session);
        return 1;
    }
    pthread_t server;
    pthread_create(&server, NULL, serve, NULL);
    /* Told on standard output once mounted, for whoever waits to attach the file. */
    printf("mounted\n");
    fflush(stdout);
    const int status = fuse_session_loop(session);

    pthread_mutex_lock(&lock);
    stopping = 1;
    pthread_cond_signal(&arrived);
    pthread_mutex_unlock(&lock);
    pthread_join(server, NULL);
    fuse_session_unmount(session);
    fuse_remove_signal_handlers(session);
    fuse_session_destroy(session);
    free(image);
    return status < 0 ? 1 : 0;
}
