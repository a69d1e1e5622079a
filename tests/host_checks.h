/*
 * What the C host programs (tests/host_program.c, tests/host_input.c) share, built like them against
 * include/lumo.h alone: a check that prints the line it failed at and counts the failures, the movie of
 * the command line read whole, and the exit code at the end. A program names itself in HOST_PROGRAM
 * before it includes this file.
 */
#ifndef LUMO_TEST_HOST_CHECKS_H
#define LUMO_TEST_HOST_CHECKS_H

#include <stdio.h>
#include <stdlib.h>

static int failures = 0;

#define CHECK(cond)                                                               \
    do {                                                                          \
        if (!(cond)) {                                                            \
            fprintf(stderr, HOST_PROGRAM ": line %d: %s\n", __LINE__, #cond);    \
            failures++;                                                           \
        }                                                                         \
    } while (0)

/* The bytes of the one movie named on the command line, from malloc; null after saying why. */
static unsigned char *read_movie(int argc, char **argv, size_t *size) {
    if (argc != 2) {
        fprintf(stderr, "usage: " HOST_PROGRAM " <movie.swf>\n");
        return NULL;
    }
    FILE *f = fopen(argv[1], "rb");
    unsigned char *bytes = NULL;
    long n = 0;
    if (f != NULL) {
        fseek(f, 0, SEEK_END);
        n = ftell(f);
        fseek(f, 0, SEEK_SET);
        bytes = n > 0 ? (unsigned char *)malloc((size_t)n) : NULL;
        if (bytes && fread(bytes, 1, (size_t)n, f) != (size_t)n) {
            free(bytes);
            bytes = NULL;
        }
        fclose(f);
    }
    if (!bytes) fprintf(stderr, HOST_PROGRAM ": cannot read %s\n", argv[1]);
    *size = (size_t)n;
    return bytes;
}

/* 1 after printing how many checks failed, else 0 after saying that all passed. */
static int checks_result(void) {
    if (failures) {
        fprintf(stderr, HOST_PROGRAM ": %d checks failed\n", failures);
        return 1;
    }
    printf(HOST_PROGRAM ": all checks passed\n");
    return 0;
}

#endif
