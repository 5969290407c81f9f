// Dravik8 on DICOM files as the medical toolkits write them: a CT and a
// two-frame MR series made by pydicom, turned by dcmtk into every byte order,
// VR form and lossless compression a scanner or archive sends, converted to
// PNG and compared with what dcmtk's own renderer shows for them.
#include "run_util.h"

#include <unistd.h>

namespace {

using tvtest::sh;

/// The CT: signed values from -1024 with a rescale and a soft-tissue window;
/// the MR: two frames of 12-bit values without a window.
const char* kMake = R"(
import sys, numpy as np, pydicom
from pydicom.dataset import FileDataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
def save(path, frames, sop, signed, **extra):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = sop
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = FileDataset(path, {}, file_meta=meta, preamble=b'\0' * 128)
    ds.SOPClassUID, ds.SOPInstanceUID = sop, meta.MediaStorageSOPInstanceUID
    ds.PatientName, ds.PatientID = 'Test^P', '1'
    ds.StudyInstanceUID, ds.SeriesInstanceUID = generate_uid(), generate_uid()
    ds.Rows, ds.Columns = frames[0].shape
    if len(frames) > 1:
        ds.NumberOfFrames = len(frames)
    ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, 'MONOCHROME2'
    ds.BitsAllocated, ds.BitsStored = 16, 16 if signed else 12
    ds.HighBit, ds.PixelRepresentation = ds.BitsStored - 1, int(signed)
    for k, v in extra.items():
        setattr(ds, k, v)
    ds.PixelData = np.stack(frames).astype('<i2' if signed else '<u2').tobytes()
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.save_as(path, write_like_original=False)
y, x = np.mgrid[0:40, 0:48]
save(sys.argv[1] + '/ct.dcm', [x * 40 + y * 20 - 1024], '1.2.840.10008.5.1.4.1.1.2', True,
     Modality='CT', RescaleIntercept='0', RescaleSlope='1', WindowCenter='40', WindowWidth='400')
save(sys.argv[1] + '/mr.dcm', [(x * 50 + y * 30) % 4096, (x * 13 + y * 71 + 300) % 4096],
     '1.2.840.10008.5.1.4.1.1.4', False, Modality='MR')
)";

class DicomRun : public tvtest::RunFixture {
protected:
    void SetUp() override
    {
        for (const char* p : {"/usr/bin/python3", "/usr/bin/dcmconv", "/usr/bin/dcmcrle", "/usr/bin/dcmcjpeg",
                              "/usr/bin/dcm2pnm", "/usr/bin/convert"})
            if (::access(p, X_OK) != 0)
                GTEST_SKIP() << p << " is not installed";
        RunFixture::SetUp();
    }
    /// A PNG's grey levels, top row first.
    static std::vector<int> grey(const std::string& png)
    {
        const std::string raw = png + ".raw";
        if (!sh("/usr/bin/convert " + plat::shell_quote(png) + " -depth 8 gray:" + plat::shell_quote(raw)))
            return {};
        const std::string b = plat::read_file_bytes(raw).value_or("");
        plat::delete_file(raw);
        std::vector<int> v;
        for (const char c : b)
            v.push_back(static_cast<unsigned char>(c));
        return v;
    }
};

TEST_F(DicomRun, EveryTransferSyntaxConvertsToWhatDcmtkShows)
{
    const std::string made = s.path("made");
    plat::force_directories(made);
    ASSERT_EQ(tvtest::run_program({"/usr/bin/python3", "-c", kMake, made}), 0);
    // Each series in each form: the name says which.
    const std::vector<std::pair<std::string, std::string>> forms = {
        {"explicit", ""},
        {"big-endian", "/usr/bin/dcmconv +tb"},
        {"implicit", "/usr/bin/dcmconv +ti"},
        {"rle", "/usr/bin/dcmcrle"},
        {"lossless", "/usr/bin/dcmcjpeg +el"},
    };
    std::vector<std::string> list;
    for (const char* series : {"ct", "mr"})
        for (const auto& [form, tool] : forms) {
            const std::string from = made + "/" + series + ".dcm", to = src + "/" + series + " " + form + ".dcm";
            ASSERT_TRUE(tool.empty() ? plat::copy_file(from, to)
                                     : sh(tool + " " + plat::shell_quote(from) + " " + plat::shell_quote(to)))
                << series << " " << form;
            list.push_back(to);
        }
    write_list(list);
    j.set("Main", "Dest_ext", "PNG");
    const auto log = run();
    for (const auto& key : log.keys)
        EXPECT_EQ(log.files.at(key).end, "_done") << key << " " << log.files.at(key).body;

    // dcmtk's rendering of the plain file: the CT through its window, the MR
    // frames stretched from their lowest to their highest value.
    ASSERT_TRUE(sh("/usr/bin/dcm2pnm +Wi 1 +on " + plat::shell_quote(made + "/ct.dcm") + " " +
                   plat::shell_quote(made + "/ct.png")));
    std::map<std::string, std::vector<int>> want = {{"ct", grey(made + "/ct.png")}};
    for (int f = 0; f < 2; ++f) {
        const std::string png = made + "/mr" + std::to_string(f) + ".png";
        ASSERT_TRUE(sh("/usr/bin/dcm2pnm +Wm +on +F " + std::to_string(f + 1) + " " + plat::shell_quote(made + "/mr.dcm") +
                       " " + plat::shell_quote(png)));
        want["mr_page_0" + std::to_string(f + 1)] = grey(png);
    }
    for (const char* series : {"ct", "mr"})
        for (const auto& [form, tool] : forms)
            for (const auto& [name, pixels] : want) {
                if (name.rfind(series, 0) != 0)
                    continue;
                const std::string page = name.size() > 2 ? name.substr(2) : "";
                const std::string png = out + "/" + series + " " + form + page + ".png";
                SCOPED_TRACE(png);
                const std::vector<int> got = grey(png);
                ASSERT_EQ(got.size(), pixels.size());
                int worst = 0;
                for (size_t i = 0; i < got.size(); ++i)
                    worst = std::max(worst, std::abs(got[i] - pixels[i]));
                EXPECT_LE(worst, 1) << "one level for the rounding of an 8-bit rendering";
            }
}

} // namespace
