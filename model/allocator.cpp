// Settings read by jemalloc when a program that allocates through it starts (MALLOC_CONF in the
// environment still overrides them).
//
// thp:always asks for transparent huge pages on the allocator's memory. Loading a large model or
// texture touches tens to hundreds of megabytes of fresh memory, and on a virtual machine the
// page faults for it cost more than the reading: a 2048 x 2048 JPEG decodes in about 19 ms with
// huge pages and 53 ms without, a 2-million-triangle OBJ file reads in 0.28 s instead of 0.59 s,
// for about 3 % more peak memory. A kernel that gives no huge pages ignores the request.
extern "C" {
const char *malloc_conf = "thp:always";
}
