// The vector converter chain and the vector dispatch on real drawings:
// plotter files and DXF through the general converter, with DXF results in
// the job's version and plotter results one instruction a line.
#include "tools_util.h"

#include <algorithm>

namespace {

using tv::TQelDirect;
using tvtest::must;
using tvtest::slurp;

class VecRoutes : public tvtest::DirectFixture {
protected:
    void SetUp() override
    {
        DirectFixture::SetUp();
        if (!tvtest::have(tvtest::kPython) || !tvtest::have("/usr/bin/ogrinfo") || !tvtest::have("/usr/bin/hp2xx"))
            GTEST_SKIP() << "ezdxf, GDAL or hp2xx is not installed";
    }
    /// A 100 x 50 mm plotter rectangle (40 units a millimetre), all on one line.
    void make_plt(const std::string& path)
    {
        tvtest::write_bytes(path, "IN;SP1;PU0,0;PD4000,0,4000,2000,0,2000,0,0;PU;SP0;");
    }
};

TEST_F(VecRoutes, PlotterAndDxfConvertThroughTheGeneralConverter)
{
    make_plt(at("plot.plt"));
    settings.dxf_version = 6;
    ASSERT_EQ(d.convert_vec2vec(at("plot.plt"), s.path("plot.dxf")), TQelDirect::kOk);
    EXPECT_EQ(tvtest::dxf_header_value(s.path("plot.dxf"), "$ACADVER"), "AC1021") << "normalised to the job's version";
    EXPECT_NE(tvtest::ogr_summary(s.path("plot.dxf")).find("Extent: (0.000000, 0.000000) - (100.000000, 50.000000)"),
              std::string::npos);

    tvtest::make_dxf(at("plan.dxf"), 100, 50);
    settings.plt_hpgl2 = true;  // the plotter text changes come with their own routes
    ASSERT_EQ(d.convert_vec2vec(at("plan.dxf"), s.path("plan.plt")), TQelDirect::kOk);
    const std::string plt = slurp(s.path("plan.plt"));
    for (const std::string& line : plat::split_lines(plt)) {
        if (line.empty())
            continue;
        EXPECT_EQ(line.back(), ';') << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 1) << line;
        if (line.rfind("PD", 0) == 0 || line.rfind("PU", 0) == 0) {
            EXPECT_LE(std::count(line.begin(), line.end(), ','), 1) << "one coordinate pair: " << line;
        }
    }
    must({"/usr/bin/hp2xx", "-q", "-m", "tiff", "-f", s.path("plan.tif"), s.path("plan.plt")});

    for (const char* ext : {".cgm", ".emf"}) {
        ASSERT_EQ(d.convert_vec2vec(at("plan.dxf"), s.path(std::string("plan") + ext)), TQelDirect::kOk) << ext;
        EXPECT_GT(plat::file_size_of(s.path(std::string("plan") + ext)), 100) << ext;
    }
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(VecRoutes, ConversionsWithoutAConverterLeaveNoOutput)
{
    tvtest::make_dxf(at("plan.dxf"), 100, 50);
    // DRW goes DXF, CGM, DRW: the last step has no converter here.
    EXPECT_EQ(d.convert_vec2vec(at("plan.dxf"), s.path("plan.drw")), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("plan.drw")));
    EXPECT_EQ(d.convert_vec2vec(at("plan.dxf"), s.path("plan.dwf")), TQelDirect::kFailed);
    tvtest::write_bytes(at("junk.dxf"), "0\nSECTION\nnot really");
    EXPECT_EQ(d.convert_vec2vec(at("junk.dxf"), s.path("junk.plt")), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("junk.plt"))) << "a failed general converter leaves no partial file";
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(VecRoutes, DispatchConvertsDrawingsAmongCadFormats)
{
    settings.dxf_version = 5;
    tvtest::make_dxf(s.path("seed.dxf"), 100, 50);
    must({"/usr/bin/ogr2ogr", "-f", "DGN", at("plan.dgn"), s.path("seed.dxf")});
    d.g_ext2 = ".dxf";
    ASSERT_EQ(d.vec2vec(at("plan.dgn"), s.path("from_dgn.dxf")), TQelDirect::kOk);
    EXPECT_EQ(tvtest::dxf_header_value(s.path("from_dgn.dxf"), "$ACADVER"), "AC1018");
    EXPECT_NE(tvtest::ogr_summary(s.path("from_dgn.dxf")).find("(100.000000, 50.000000)"), std::string::npos);

    tvtest::make_dxf(at("plan.dxf"), 100, 50);
    settings.dwg_version = 5;
    EXPECT_EQ(d.vec2vec(at("plan.dxf"), s.path("plan.dwg")), TQelDirect::kFailed) << "no DWG writer here";
    EXPECT_EQ(d.vec2vec(at("plan.dxf"), s.path("plan.dwf")), TQelDirect::kFailed) << "no DWF writer here";
    EXPECT_FALSE(plat::file_exists(s.path("plan.dwg")));
    EXPECT_FALSE(plat::file_exists(s.path("plan.dwf")));
    EXPECT_TRUE(leftovers().empty());
}

} // namespace
