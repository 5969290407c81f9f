// 3D models between formats and into DXF drawings, checked with what the
// asset importer's own "info" and GDAL read back.
#include "tools_util.h"

#include <regex>

namespace {

using tv::TQelDirect;
using tvtest::must;
using tvtest::slurp;

const char* const kAssimp = "/usr/bin/assimp";

/// A unit cube of twelve triangles.
const char* const kCubeObj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                             "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\n"
                             "f 2 3 7\nf 2 7 6\nf 3 4 8\nf 3 8 7\nf 4 1 5\nf 4 5 8\n";

class ModelRoutes : public tvtest::DirectFixture {
protected:
    void SetUp() override
    {
        DirectFixture::SetUp();
        for (const char* p : {kAssimp, "/usr/bin/admesh", "/usr/bin/ogrinfo"})
            if (!tvtest::have(p))
                GTEST_SKIP() << p << " is not installed";
        tvtest::write_bytes(at("cube.obj"), kCubeObj);
        // The copies as the importer writes them; FBX as text, since its
        // binary FBX does not read back.
        for (const char* ext : {"ply", "3ds"})
            must({kAssimp, "export", at("cube.obj"), at(std::string("cube.") + ext)});
        must({kAssimp, "export", at("cube.obj"), at("cube.fbx"), "-ffbxa"});
    }
    /// The face count the importer reads from a model; -1 when it cannot.
    int faces(const std::string& model)
    {
        const tvtest::ToolRun r = tvtest::tool({kAssimp, "info", model});
        std::smatch m;
        static const std::regex re("Faces:\\s+(\\d+)");
        return r.exit == 0 && std::regex_search(r.out, m, re) ? std::stoi(m[1]) : -1;
    }
    static int count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
            ++n;
        return n;
    }
};

TEST_F(ModelRoutes, EveryCubeGivesItsTwelveFacesInEveryFormat)
{
    for (const char* src : {"cube.obj", "cube.ply", "cube.3ds", "cube.fbx"}) {
        SCOPED_TRACE(src);
        const std::string before = slurp(at(src));
        for (const char* dst : {"out.stl", "out.glb", "out.gltf"}) {
            SCOPED_TRACE(dst);
            const std::string out = s.path(dst);
            plat::delete_file(out);
            ASSERT_EQ(direct(at(src), out), TQelDirect::kOk);
            EXPECT_EQ(faces(out), 12);
        }
        // Through STL into a drawing of one 3DFACE per triangle.
        const std::string dxf = s.path("out.dxf");
        plat::delete_file(dxf);
        ASSERT_EQ(direct(at(src), dxf), TQelDirect::kOk);
        EXPECT_EQ(count(slurp(dxf), "3DFACE"), 12);
        EXPECT_NE(tvtest::ogr_summary(dxf).find("Feature Count: 12"), std::string::npos);
        EXPECT_EQ(slurp(at(src)), before);
        EXPECT_TRUE(leftovers().empty());
    }

    // A drawing of faces comes back as a model of those faces.
    ASSERT_TRUE(plat::copy_file(s.path("out.dxf"), at("faces.dxf")));
    ASSERT_EQ(direct(at("faces.dxf"), s.path("faces.stl")), TQelDirect::kOk);
    EXPECT_EQ(faces(s.path("faces.stl")), 12);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(ModelRoutes, UnreadableModelsMissingToolsAndStepFailWithoutOutput)
{
    tvtest::write_bytes(at("junk.obj"), "not a model at all\n");
    tvtest::write_bytes(at("part.stp"), "ISO-10303-21;\nHEADER;\nENDSEC;\nEND-ISO-10303-21;\n");
    ASSERT_EQ(direct(at("cube.obj"), s.path("cube.stl")), TQelDirect::kOk);
    ASSERT_TRUE(plat::copy_file(s.path("cube.stl"), at("cube.stl")));
    struct Case {
        const char* src;
        const char* dst;
    };
    // Junk, STEP (no translator on this platform) and X3D or HTML output.
    const Case cases[] = {{"junk.obj", "a.stl"}, {"junk.obj", "a.dxf"}, {"part.stp", "a.stl"},
                          {"cube.obj", "a.x3d"}, {"cube.obj", "a.html"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.src) + " -> " + c.dst);
        settings.x3d_html = std::string(c.dst) == "a.html";
        EXPECT_EQ(direct(at(c.src), s.path(c.dst)), TQelDirect::kFailed);
        EXPECT_FALSE(plat::file_exists(s.path(c.dst)));
        EXPECT_TRUE(leftovers().empty());
    }

    // Neither ADMesh is there: no drawing.
    const std::string prog = s.path("prog");
    tvtest::stub_program_folder(prog, {"admesh.bin", "admesh_old.bin"});
    ::setenv("TERVALON_PROGRAM_DIR", prog.c_str(), 1);
    const int r = direct(at("cube.stl"), s.path("b.dxf"));
    const int r3d = direct(at("cube.obj"), s.path("c.dxf"));
    ::unsetenv("TERVALON_PROGRAM_DIR");
    EXPECT_EQ(r, TQelDirect::kFailed);
    EXPECT_EQ(r3d, TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("b.dxf")));
    EXPECT_FALSE(plat::file_exists(s.path("c.dxf")));
    EXPECT_TRUE(leftovers().empty());
}

} // namespace
