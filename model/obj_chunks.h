// Inside the OBJ reader: how a file is cut at line breaks into chunks, how a chunk's lines are
// handed to a statement reader, and how the chunks' threads tell each other what is read.
#pragma once

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "model/model.h"

namespace objreading {

// What a line asks for, once the line-break and comment rules are applied.
enum class Statement { none, object, mtllib, usemtl, usemat, vertex, normal, texcoord, face };

// The keyword of the line [b, e) (without its '\n'); e loses a final '\r'. The keywords exclude
// each other, so the first character picks the one to test. A keyword ends at a blank; with tabs
// set (the tolerant reading) a tab ends it too.
Statement statementOf(const char *b, const char *&e, bool tabs);

// Statements of each kind; faces counts "f " lines, some of which may hold no corner. corners
// is counted only for a reading that limits them.
struct Counts {
    size_t vertices = 0, normals = 0, texcoords = 0, faces = 0, corners = 0;
    // Any of these statements makes a mesh exist.
    bool any() const { return vertices || normals || texcoords || faces; }
    void add(const Counts &c)
    {
        vertices += c.vertices;
        normals += c.normals;
        texcoords += c.texcoords;
        faces += c.faces;
        corners += c.corners;
    }
};

// A statement whose effect depends on everything read before it: run in file order at the end.
struct Event {
    Statement statement;
    long line;             // within its chunk, from 1
    std::string text;      // the name the line gives
    int previousMesh = -1; // "o ": the mesh that was current before it
};

// The lines of one chunk that feed one mesh: those before the chunk's first "o ", or those from
// one "o " to the next.
struct Part {
    Counts counts;
    int mesh = -1;    // index in the model's meshes; -1 while the file has made no mesh
    bool own = false; // the first part of its mesh: read straight into the mesh
    int vertexOffset = 0, normalOffset = 0, texcoordOffset = 0;
    size_t verticesBefore = 0;                     // vertices the mesh got in earlier chunks
    size_t normalsBefore = 0, texcoordsBefore = 0; // the same for normals and texture coordinates
    MESH continuation;    // a later part of a mesh, appended once the chunks before are read
    size_t firstFace = 0; // where its faces start in the mesh
};

// Why a chunk's reading stopped: a face naming a vertex its mesh does not have (yet), or a
// coordinate that is not a finite number or lies beyond OBJ_MAX_COORDINATE.
enum class LineError { missingVertex, notFinite, outOfRange };

// One stretch of the file, whole lines, read on a thread of its own when it is large enough.
struct Chunk {
    size_t begin = 0, end = 0; // bytes
    long lineCount = 0;
    long firstLine = 0; // lines in the chunks before
    char lastByte = 0;
    bool readError = false;
    bool tooManyStatements = false; // the first pass stopped at the reading's limit of events
    std::vector<Part> parts = std::vector<Part>(1);
    std::vector<Event> events;
    // The first line the model is refused for; 0: none.
    long errorLine = 0;
    LineError error = LineError::missingVertex;
    int errorNumber = 0;   // missingVertex: the vertex number as written
    std::string errorWord; // a bad coordinate: the number as written
    // Per "usemtl": its part and the faces of that part before it.
    std::vector<std::pair<size_t, size_t>> materialMarks;
};

// Where the bytes come from: memory, or a file read in large blocks.
struct Source {
    const char *data = nullptr;
    int fd = -1;
    size_t size = 0;
};

const size_t BLOCK_BYTES = size_t(1) << 20;          // bytes per read
const size_t MIN_BYTES_PER_THREAD = size_t(1) << 20; // smaller chunks cost less than a thread
const size_t OBJECT_SEARCH_BYTES = size_t(16) << 20; // how far from an even split a chunk may start

// Whether the line [b, e) (without its '\n') ends in a backslash, before a final '\r'.
inline bool continuesOnNextLine(const char *b, const char *e)
{
    if (e > b && e[-1] == '\r')
        --e;
    return e > b && e[-1] == '\\';
}

// Hands complete lines of a byte stream to the reader, keeping a partial last line between
// blocks. With join set (the tolerant reading), a line that ends in a backslash goes on with
// the next one: the reader gets them as one line, the backslash and the line break turned into
// one blank. reader.line(b, e, lines) learns how many lines of the file it covers.
template <typename Reader>
class LineSplitter {
public:
    LineSplitter(Reader &reader, bool join) : reader_(reader), join_(join) {}

    bool feed(const char *data, size_t size)
    {
        const char *p = data, *end = data + size;
        while (p < end) {
            const char *nl = static_cast<const char *>(std::memchr(p, '\n', end - p));
            if (!nl) {
                carry_.append(p, end);
                return true;
            }
            const char *b = p, *e = nl;
            if (!carry_.empty()) {
                carry_.append(p, nl);
                b = carry_.data();
                e = b + carry_.size();
            }
            p = nl + 1;
            ++lines_;
            if (join_ && continuesOnNextLine(b, e)) {
                if (carry_.empty())
                    carry_.assign(b, e);
                carry_.resize(carry_.size() - (carry_.back() == '\r' ? 2 : 1));
                carry_ += ' ';
                joined_ = carry_.size();
                continue;
            }
            const bool ok = reader_.line(b, e, lines_);
            carry_.clear();
            joined_ = 0;
            lines_ = 0;
            if (!ok)
                return false;
        }
        return true;
    }

    // The last, unterminated line, or lines that a backslash joins to the end of the file.
    void flush()
    {
        if (carry_.empty())
            return;
        // A line of its own follows the joined ones unless the file ends right after them.
        const long lines = lines_ + (carry_.size() > joined_ ? 1 : 0);
        reader_.line(carry_.data(), carry_.data() + carry_.size(), lines);
    }

private:
    Reader &reader_;
    bool join_;
    std::string carry_;
    size_t joined_ = 0; // bytes of carry_ that come from lines joined so far
    long lines_ = 0;    // lines of the file in carry_ that ended with their line break
};

// Runs reader over the lines of the chunk, joining continued lines when join is set; false on a
// read error (the file failed or shrank).
template <typename Reader>
bool forEachLine(const Source &source, Chunk &chunk, Reader &reader, bool join)
{
    LineSplitter<Reader> lines(reader, join);
    if (chunk.begin == chunk.end)
        return true;
    if (source.data) {
        chunk.lastByte = source.data[chunk.end - 1];
        if (lines.feed(source.data + chunk.begin, chunk.end - chunk.begin))
            lines.flush();
        return true;
    }
    std::vector<char> block(std::min(BLOCK_BYTES, chunk.end - chunk.begin));
    for (size_t at = chunk.begin; at < chunk.end;) {
        ssize_t got = pread(source.fd, block.data(), std::min(block.size(), chunk.end - at),
                            static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        chunk.lastByte = block[got - 1];
        if (!lines.feed(block.data(), got))
            return true;
    }
    lines.flush();
    return true;
}

// The position just after the first '\n' at or after from; the end when there is none.
size_t nextLineStart(const Source &source, size_t from);
// The first line start at or after the line start at that no backslash joins to the line before
// it: where a chunk may begin when continued lines are joined.
size_t statementStart(const Source &source, size_t at);

const size_t NO_POSITION = static_cast<size_t>(-1);
// The start of the "o " line nearest to target in [lo, hi); NO_POSITION when there is none.
size_t objectStartNear(const Source &source, size_t target, size_t lo, size_t hi);

// Runs work(i) for every i below n, each on a thread of its own but the first, which runs on
// the caller's; without threads, or where no thread can be started, the caller runs the others
// too, before the first. The first exception is raised again here, once every share has ended.
template <typename F>
void runInParallel(size_t n, bool threads, F work)
{
    std::vector<std::exception_ptr> failures(n);
    auto run = [&](size_t i) {
        try {
            work(i);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    std::vector<std::thread> started;
    started.reserve(threads ? n : 0);
    for (size_t i = 1; i < n; ++i) {
        try {
            if (!threads)
                run(i);
            else
                started.emplace_back(run, i);
        } catch (const std::system_error &) {
            run(i);
        }
    }
    run(0);
    for (std::thread &t : started)
        t.join();
    for (std::exception_ptr &f : failures)
        if (f)
            std::rethrow_exception(f);
}

// Tells the caller's thread which parts are read, so that it can append each chunk's first part to
// its mesh while the later chunks are still being parsed.
class Progress {
public:
    explicit Progress(size_t n) : firstPart_(n, false), whole_(n, false) {}
    void firstPartRead(size_t k) { mark(firstPart_, k); }
    void chunkRead(size_t k)
    {
        mark(firstPart_, k);
        mark(whole_, k);
    }
    void waitForFirstPart(size_t k) { waitFor(firstPart_, k); }
    void waitForChunk(size_t k) { waitFor(whole_, k); }

private:
    void mark(std::vector<bool> &flags, size_t k)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            flags[k] = true;
        }
        changed_.notify_all();
    }
    void waitFor(std::vector<bool> &flags, size_t k)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return static_cast<bool>(flags[k]); });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> firstPart_, whole_;
};

} // namespace objreading
