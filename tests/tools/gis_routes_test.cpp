// Geographic data into DGN, shapefiles, DXF and PDF, checked with what GDAL
// reads back; FIT activities made by GPSBabel.
#include "tools_util.h"

namespace {

using tv::TQelDirect;
using tvtest::must;
using tvtest::slurp;

/// Three waypoints and one track of three points.
const char* const kGpx =
    "<?xml version=\"1.0\"?>\n"
    "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
    "<wpt lat=\"48.1\" lon=\"11.5\"><name>A</name></wpt>\n"
    "<wpt lat=\"48.2\" lon=\"11.6\"><name>B</name></wpt>\n"
    "<wpt lat=\"48.3\" lon=\"11.7\"><name>C</name></wpt>\n"
    "<trk><name>T1</name><trkseg><trkpt lat=\"48.0\" lon=\"11.0\"/><trkpt lat=\"48.1\" lon=\"11.1\"/>"
    "<trkpt lat=\"48.2\" lon=\"11.3\"/></trkseg></trk>\n"
    "</gpx>\n";

// The tests share walk.gpx, written before each of them, and convert it or files made from it.
// Results are judged by the text ogrinfo prints for them, so geometry and feature counts are
// compared as GDAL sees them, not as bytes.
class GisRoutes : public tvtest::DirectFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because at() is used below for the source.
        DirectFixture::SetUp();
        // GTEST_SKIP returns from SetUp at the first tool not found, and the test body is then not
        // run, so no test has to check for these two itself.
        for (const char* p : {"/usr/bin/ogr2ogr", "/usr/bin/ogrinfo"})
            if (!tvtest::have(p))
                GTEST_SKIP() << p << " is not installed";
        tvtest::write_bytes(at("walk.gpx"), kGpx);
    }
    // Lists every layer with all its features, opened read-only so that looking at a result cannot
    // change it.
    std::string features(const std::string& path) { return must({"/usr/bin/ogrinfo", "-ro", "-al", path}); }
};

TEST_F(GisRoutes, GpxBecomesADgnOfItsTracksOnly)
{
    const std::string dgn = s.path("walk.dgn");
    ASSERT_EQ(direct(at("walk.gpx"), dgn), TQelDirect::kOk);
    const std::string info = features(dgn);
    // The line break belongs to the search: without it a count of 10 or 12 would match too.
    EXPECT_NE(info.find("Feature Count: 1\n"), std::string::npos) << info;
    // GDAL prints x before y, so longitude leads: lat 48.1, lon 11.1 in the GPX reads as 11.1 48.1
    // here.
    EXPECT_NE(info.find("LINESTRING (11 48,11.1 48.1,11.3 48.2)"), std::string::npos) << info;
    // The three waypoints would show up as POINT; the word does not occur in LINESTRING, so
    // finding none means they were left out.
    EXPECT_EQ(info.find("POINT"), std::string::npos) << info;
    EXPECT_EQ(slurp(at("walk.gpx")), kGpx);
    EXPECT_TRUE(leftovers().empty());

    // The DGN goes on into a DXF of the job's version.
    ASSERT_TRUE(plat::copy_file(dgn, at("walk.dgn")));
    // This setting has to reach the DXF header: value 4 is expected as $ACADVER AC1015.
    settings.dxf_version = 4;
    ASSERT_EQ(direct(at("walk.dgn"), s.path("walk.dxf")), TQelDirect::kOk);
    EXPECT_EQ(tvtest::dxf_header_value(s.path("walk.dxf"), "$ACADVER"), "AC1015");
    EXPECT_NE(tvtest::ogr_summary(s.path("walk.dxf")).find("Feature Count: 1\n"), std::string::npos);
    EXPECT_TRUE(leftovers().empty());

    // A DGN drawing becomes a shapefile by way of PDF and DXF.
    ASSERT_EQ(direct(at("walk.dgn"), s.path("drawn.shp")), TQelDirect::kOk);
    EXPECT_NE(features(s.path("drawn.shp")).find("LINESTRING"), std::string::npos);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(GisRoutes, ShapefilesTakeTheJobsCoordinateSystemOrNone)
{
    struct Case {
        int prj;
        const char* srs;  // what the .prj names; "" for no .prj
    };
    // A code GDAL rejects: written without it, in the GPX's own system.
    const Case cases[] = {{3857, "Web_Mercator"}, {-1, "GCS_WGS_1984"}, {999999, "GCS_WGS_1984"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prj);
        settings.shp_prj = c.prj;
        // Each code gets its own file name. walk3857.shp and its companions are needed again at
        // the end of the test, so the names must stay in step with the copying there.
        const std::string out = s.path("walk" + std::to_string(c.prj) + ".shp");
        ASSERT_EQ(direct(at("walk.gpx"), out), TQelDirect::kOk);
        for (const char* ext : {".dbf", ".shx"})
            EXPECT_TRUE(plat::file_exists(plat::change_file_ext(out, ext))) << ext;
        const std::string prj = slurp(plat::change_file_ext(out, ".prj"));
        EXPECT_NE(prj.find(c.srs), std::string::npos) << prj;
        // PROJCS opens a projected system. Only 3857 is one; the other two cases must fall back to
        // plain degrees.
        EXPECT_EQ(prj.find("PROJCS") != std::string::npos, c.prj == 3857) << prj;
        // The coordinates stay in degrees for 3857 as well: the code labels the data and does not
        // reproject it. Reprojected, longitude 11 would be about 1224514 metres.
        EXPECT_NE(features(out).find("LINESTRING (11 48,11.1 48.1,11.3 48.2)"), std::string::npos);
        EXPECT_TRUE(leftovers().empty());
    }

    // A drawing has no system of its own: a rejected code leaves no .prj.
    TV_NEED(tvtest::kPython);
    tvtest::make_dxf(at("plan.dxf"), 100, 50);
    // shp_prj is still 999999 from the last round of the loop, and the missing .prj below depends
    // on it. Reordering the cases changes what is tested here.
    ASSERT_EQ(direct(at("plan.dxf"), s.path("plan.shp")), TQelDirect::kOk);
    EXPECT_TRUE(plat::file_exists(s.path("plan.dbf")));
    EXPECT_FALSE(plat::file_exists(s.path("plan.prj")));
    EXPECT_NE(features(s.path("plan.shp")).find("Feature Count: 1\n"), std::string::npos);
    // With a code GDAL knows, the same drawing does get a .prj. A new output name keeps this
    // result apart from the first one.
    settings.shp_prj = 3857;
    ASSERT_EQ(direct(at("plan.dxf"), s.path("plan2.shp")), TQelDirect::kOk);
    EXPECT_NE(slurp(s.path("plan2.prj")).find("Web_Mercator"), std::string::npos);
    EXPECT_TRUE(leftovers().empty());

    // Two layers make GDAL write a folder of shapefiles: one of them becomes
    // the output, its companions beside it.
    tvtest::write_bytes(at("two.kml"),
                        "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>"
                        "<Folder><name>roads</name><Placemark><LineString><coordinates>11,48 11.1,48.1"
                        "</coordinates></LineString></Placemark></Folder>"
                        "<Folder><name>sites</name><Placemark><Point><coordinates>11.2,48.2</coordinates></Point>"
                        "</Placemark></Folder></Document></kml>");
    const std::string two = s.path("two.shp");
    ASSERT_EQ(direct(at("two.kml"), two), TQelDirect::kOk);
    EXPECT_TRUE(plat::file_exists(two));
    for (const char* ext : {".dbf", ".shx", ".prj"})
        EXPECT_TRUE(plat::file_exists(plat::change_file_ext(two, ext))) << ext;
    // Both layers hold exactly one feature, so the count is right whichever of them became the
    // output.
    EXPECT_NE(features(two).find("Feature Count: 1\n"), std::string::npos) << features(two);
    EXPECT_TRUE(leftovers().empty());

    // The shapefile comes back as a drawing, its companions found beside it.
    for (const char* ext : {".shp", ".dbf", ".shx", ".prj"})
        ASSERT_TRUE(plat::copy_file(s.path(std::string("walk3857") + ext), at(std::string("roads") + ext)));
    ASSERT_EQ(direct(at("roads.shp"), s.path("roads.dxf")), TQelDirect::kOk);
    EXPECT_NE(tvtest::ogr_summary(s.path("roads.dxf")).find("Feature Count: 1\n"), std::string::npos);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(GisRoutes, FitActivitiesGoThroughGpx)
{
    TV_NEED("/usr/bin/gpsbabel");
    TV_NEED("/usr/bin/pdfinfo");
    // The activity is made from walk.gpx, so the single track is known and the count of 1 below
    // can be relied on.
    must({"/usr/bin/gpsbabel", "-i", "gpx", "-f", at("walk.gpx"), "-o", "garmin_fit", "-F", at("walk.fit")});
    ASSERT_EQ(direct(at("walk.fit"), s.path("walk.shp")), TQelDirect::kOk);
    EXPECT_NE(features(s.path("walk.shp")).find("Feature Count: 1\n"), std::string::npos);
    EXPECT_TRUE(leftovers().empty());

    ASSERT_EQ(d.convert_gis2pdf(at("walk.fit"), s.path("walk.pdf")), TQelDirect::kOk);
    EXPECT_EQ(tvtest::pdfinfo(s.path("walk.pdf"), "Pages"), "1");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(GisRoutes, UnreadableDataAndAMissingConverterWriteNothing)
{
    // The XML is never closed, so it cannot be read as GPX at all.
    tvtest::write_bytes(at("bad.gpx"), "<gpx>no tracks");
    tvtest::write_bytes(at("bad.tab"), "not MapInfo");
    EXPECT_EQ(direct(at("bad.gpx"), s.path("bad.dgn")), TQelDirect::kFailed);
    EXPECT_EQ(direct(at("bad.gpx"), s.path("bad.shp")), TQelDirect::kFailed);
    EXPECT_EQ(d.tab2vec(at("bad.tab"), s.path("bad.svg")), TQelDirect::kFailed);
    EXPECT_EQ(d.convert_gis2pdf(at("bad.gpx"), s.path("bad.pdf")), TQelDirect::kFailed);
    // bad.dbf is looked for as well, because a shapefile that fails halfway could leave a
    // companion without its .shp.
    for (const char* out : {"bad.dgn", "bad.shp", "bad.dbf", "bad.svg", "bad.pdf"})
        EXPECT_FALSE(plat::file_exists(s.path(out))) << out;
    EXPECT_TRUE(leftovers().empty());

    const std::string prog = s.path("prog");
    tvtest::stub_program_folder(prog, {"ogr/ogr2ogr.exe"});
    ::setenv("TERVALON_PROGRAM_DIR", prog.c_str(), 1);
    // The source is the good walk.gpx, so a failure here comes from the program folder and not
    // from the data. The result is kept and checked only after the variable is unset; an assertion
    // returning earlier would leave it set for later tests in the process.
    const int r = direct(at("walk.gpx"), s.path("walk.dgn"));
    ::unsetenv("TERVALON_PROGRAM_DIR");
    EXPECT_EQ(r, TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("walk.dgn")));
    EXPECT_TRUE(leftovers().empty());
}

} // namespace
