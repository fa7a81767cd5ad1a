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

namespace objleitura {

// What a line asks for, once the line-break and comment rules are applied.
enum class Comando { nada, objeto, mtllib, usemtl, usemat, vertice, normal, coordenada, face };

// The keyword of the line [b, e) (without its '\n'); e loses a final '\r'. The keywords exclude
// each other, so the first character picks the one to test.
Comando comandoDe(const char *b, const char *&e);

// Statements of each kind; faces counts "f " lines, some of which may hold no corner.
struct Contagem {
    size_t vertices = 0, normals = 0, texcoords = 0, faces = 0;
    // Any of these statements makes a mesh exist.
    bool algum() const { return vertices || normals || texcoords || faces; }
    void soma(const Contagem &c)
    {
        vertices += c.vertices;
        normals += c.normals;
        texcoords += c.texcoords;
        faces += c.faces;
    }
};

// A statement whose effect depends on everything read before it: run in file order at the end.
struct Evento {
    Comando comando;
    long linha;        // within its chunk, from 1
    std::string texto; // the name the line gives
    int anterior = -1; // "o ": the mesh that was current before it
};

// The lines of one chunk that feed one mesh: those before the chunk's first "o ", or those from
// one "o " to the next.
struct Trecho {
    Contagem contagem;
    int malha = -1;       // index in the model's meshes; -1 while the file has made no mesh
    bool proprio = false; // the first part of its mesh: read straight into the mesh
    int vertexOffset = 0, normalOffset = 0, texcoordOffset = 0;
    size_t verticesAntes = 0; // vertices the mesh got in earlier chunks
    size_t normaisAntes = 0, coordenadasAntes = 0; // the same for normals and texture coordinates
    MESH continuacao;         // a later part of a mesh, appended once the chunks before are read
    size_t primeiraFace = 0;  // where its faces start in the mesh
};

// One stretch of the file, whole lines, read on a thread of its own when it is large enough.
struct Pedaco {
    size_t inicio = 0, fim = 0; // bytes
    long linhas = 0;
    long linhaBase = 0; // lines in the chunks before
    char ultimo = 0;    // its last byte
    bool erroLeitura = false;
    std::vector<Trecho> trechos = std::vector<Trecho>(1);
    std::vector<Evento> eventos;
    long linhaErro = 0; // the first face naming a vertex its mesh does not have yet; 0: none
    int numeroErro = 0; // that vertex number as written
    std::vector<std::pair<size_t, size_t>> marcas; // per "usemtl": its part and faces before it
};

// Where the bytes come from: memory, or a file read in large blocks.
struct Fonte {
    const char *dados = nullptr;
    int fd = -1;
    size_t tamanho = 0;
};

const size_t BLOCO = size_t(1) << 20;             // bytes per read
const size_t MINIMO_POR_THREAD = size_t(1) << 20; // bytes; smaller chunks cost less than a thread

// Hands complete lines of a byte stream to the reader, keeping a partial last line between
// blocks.
template <typename Leitor>
class Linhas {
public:
    explicit Linhas(Leitor &reader) : reader_(reader) {}

    bool bloco(const char *data, size_t size)
    {
        const char *p = data, *end = data + size;
        while (p < end) {
            const char *nl = static_cast<const char *>(std::memchr(p, '\n', end - p));
            if (!nl) {
                carry_.append(p, end);
                return true;
            }
            bool ok;
            if (!carry_.empty()) {
                carry_.append(p, nl);
                ok = reader_.linha(carry_.data(), carry_.data() + carry_.size());
                carry_.clear();
            } else {
                ok = reader_.linha(p, nl);
            }
            if (!ok)
                return false;
            p = nl + 1;
        }
        return true;
    }

    // The last, unterminated line.
    void fim()
    {
        if (!carry_.empty())
            reader_.linha(carry_.data(), carry_.data() + carry_.size());
    }

private:
    Leitor &reader_;
    std::string carry_;
};

// Runs reader over the lines of the chunk; false on a read error (the file failed or shrank).
template <typename Leitor>
bool percorre(const Fonte &fonte, Pedaco &pedaco, Leitor &reader)
{
    Linhas<Leitor> lines(reader);
    if (pedaco.inicio == pedaco.fim)
        return true;
    if (fonte.dados) {
        pedaco.ultimo = fonte.dados[pedaco.fim - 1];
        if (lines.bloco(fonte.dados + pedaco.inicio, pedaco.fim - pedaco.inicio))
            lines.fim();
        return true;
    }
    std::vector<char> block(std::min(BLOCO, pedaco.fim - pedaco.inicio));
    for (size_t at = pedaco.inicio; at < pedaco.fim;) {
        ssize_t got = pread(fonte.fd, block.data(), std::min(block.size(), pedaco.fim - at),
                            static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        pedaco.ultimo = block[got - 1];
        if (!lines.bloco(block.data(), got))
            return true;
    }
    lines.fim();
    return true;
}

// The position just after the first '\n' at or after from; the end when there is none.
size_t inicioDeLinha(const Fonte &fonte, size_t from);

// Runs work(i) for every i below n, each on a thread of its own but the first, which runs on
// the caller's; without threads, or where no thread can be started, the caller runs the others
// too, before the first. The first exception is raised again here, once every share has ended.
template <typename F>
void emParalelo(size_t n, bool threads, F work)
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
class Avisos {
public:
    explicit Avisos(size_t n) : primeiro_(n, false), inteiro_(n, false) {}
    void primeiroLido(size_t k) { marca(primeiro_, k); }
    void inteiroLido(size_t k)
    {
        marca(primeiro_, k);
        marca(inteiro_, k);
    }
    void esperaPrimeiro(size_t k) { espera(primeiro_, k); }
    void esperaInteiro(size_t k) { espera(inteiro_, k); }

private:
    void marca(std::vector<bool> &flags, size_t k)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            flags[k] = true;
        }
        changed_.notify_all();
    }
    void espera(std::vector<bool> &flags, size_t k)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return static_cast<bool>(flags[k]); });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> primeiro_, inteiro_;
};

} // namespace objleitura
