// Files a model names that are not regular files: a FIFO, whose ordinary opening waits for a
// writer that never comes, and /dev/zero, which never ends. A material library, a texture named
// by a material or by "usemat", or the model itself: each is refused or skipped at once, never
// read. Every reading runs in a child process with an alarm, so one that blocked or streamed would
// end by SIGALRM instead of hanging the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "model/obj.h"
#include "tests/model/model_support.h"

namespace {

const int kAlarmSeconds = 20; // far beyond a reading that does not block

class SpecialFiles : public ModelRegistries {
protected:
    void SetUp() override
    {
        ModelRegistries::SetUp();
        char pattern[] = "/tmp/fortress_special_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir = std::string(pattern) + "/";
        for (const char *fifo : {"pipe.mtl", "pipe.jpg", "pipe.obj"})
            ASSERT_EQ(0, mkfifo((dir + fifo).c_str(), 0600)) << fifo;
        for (const char *zero : {"zero.mtl", "zero.jpg"})
            ASSERT_EQ(0, symlink("/dev/zero", (dir + zero).c_str())) << zero;
        write("pipe_texture.mtl", "newmtl m\nmap_Kd pipe.jpg\n");
        write("zero_texture.mtl", "newmtl m\nmap_Kd zero.jpg\n");
    }
    void TearDown() override
    {
        for (const std::string &name : made)
            std::remove((dir + name).c_str());
        for (const char *name : {"pipe.mtl", "pipe.jpg", "pipe.obj", "zero.mtl", "zero.jpg"})
            std::remove((dir + name).c_str());
        rmdir(dir.c_str());
        ModelRegistries::TearDown();
    }
    // A model of one face whose first lines are head; its path.
    std::string model(const std::string &name, const std::string &head)
    {
        write(name, head + "v 0 0 0\nf 1 1 1\n");
        return dir + name;
    }
    void write(const std::string &name, const std::string &text)
    {
        std::ofstream(dir + name) << text;
        made.push_back(name);
    }

    std::string dir;
    std::vector<std::string> made;
};

// Reads the model in the child: status 0 with a model, 3 without; the report on standard error.
void readInChild(const std::string &path, bool tolerant)
{
    inChild([&] {
        alarm(kAlarmSeconds);
        OBJ *read = tolerant ? loadObjectTolerant(path, false) : CarregaObjeto(path, false);
        std::exit(read ? 0 : 3);
    });
}

TEST_F(SpecialFiles, AreNeverReadNorWaitedFor)
{
    const std::string library = "Erro na leitura do arquivo de materiais!\n";
    const std::string strictTexture = "Imposs\xedvel carregar arquivo JPG: " + dir;
    const std::string tolerantTexture = "Aviso! Textura " + dir;
    const std::string skipped = " n\xe3o pode ser carregada: o material fica sem textura.\n";
    const struct {
        std::string path;
        bool tolerant;
        int status;
        std::string report; // a regular expression
    } cases[] = {
        // A library that is no file is reported and the model goes on, in both readings.
        {model("a.obj", "mtllib pipe.mtl\n"), false, 0, "> pipe.mtl\n" + library},
        {model("a.obj", "mtllib pipe.mtl\n"), true, 0, "> pipe.mtl\n" + library},
        {model("b.obj", "mtllib zero.mtl\n"), false, 0, "> zero.mtl\n" + library},
        {model("b.obj", "mtllib zero.mtl\n"), true, 0, "> zero.mtl\n" + library},
        // A texture that is no file ends the strict reading, as any texture it cannot read, and
        // leaves the material untextured in the tolerant one.
        {model("c.obj", "mtllib pipe_texture.mtl\nusemtl m\n"), false, 1,
         strictTexture + "pipe.jpg\nTextura n\xe3o pode ser carregada\n"},
        {model("c.obj", "mtllib pipe_texture.mtl\nusemtl m\n"), true, 0,
         tolerantTexture + "pipe.jpg" + skipped},
        {model("d.obj", "mtllib zero_texture.mtl\nusemtl m\n"), false, 1,
         strictTexture + "zero.jpg\nTextura n\xe3o pode ser carregada\n"},
        {model("d.obj", "mtllib zero_texture.mtl\nusemtl m\n"), true, 0,
         tolerantTexture + "zero.jpg" + skipped},
        {model("e.obj", "usemat pipe.jpg\n"), false, 1,
         strictTexture + "pipe.jpg\nTextura n\xe3o pode ser carregada\n"},
        {model("e.obj", "usemat pipe.jpg\n"), true, 0, tolerantTexture + "pipe.jpg" + skipped},
        // The model itself.
        {dir + "pipe.obj", false, 3, "Fail!Erro de leitura!!!\n"},
        {dir + "pipe.obj", true, 3, "Fail!Erro de leitura!!!\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path + (c.tolerant ? " tolerant" : " strict"));
        EXPECT_EXIT(readInChild(c.path, c.tolerant), testing::ExitedWithCode(c.status), c.report);
    }
}

} // namespace
