#include "engine/edit/qeledit.h"

#include "engine/core/declare.h"
#include "engine/core/main_settings.h"
#include "engine/core/run_log.h"
#include "engine/edit/declare_edit.h"
#include "engine/edit/edit_support.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixsettings.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tv {

namespace {

const std::string CRLF = "\r\n";

/// A comment line: its first non-blank characters are "//". A "//" further in
/// (a web address in a watermark text, say) belongs to the action.
bool is_comment(const std::string& line)
{
    const size_t p = line.find_first_not_of(" \t");
    return p != std::string::npos && line.compare(p, 2, "//") == 0;
}

/// The lines of the chain file, its encoding taken from its byte-order mark
/// (without one, the system's code page: UTF-8 here). Throws EInOutError when
/// the file cannot be read.
std::vector<std::string> read_chain(const std::string& act_file)
{
    auto lines = plat::read_lines(act_file, plat::TextEncoding::Utf8);
    if (!lines)
        throw EInOutError("Unable to read the action chain: " + act_file);
    std::vector<std::string> chain;
    for (std::string& l : *lines)
        if (!is_comment(l))
            chain.push_back(std::move(l));
    return chain;
}

/// Sets the page's write options: uncompressed, 8 bits, RGB or RGBA.
void page_write_params(TImageIO& io, TIXBitmap& page)
{
    // The writer keeps deeper pixels deep whatever the parameters ask; the
    // edited file holds 8-bit pages only.
    const TIXPixelFormat f = page.PixelFormat();
    if (f != ix1g && f != ix8g && f != ix8p)
        page_to_24bit(page);
    TIOParamBlock& p = io.Params();
    p.SetEXIF_Orientation(1);
    p.SetTIFF_Compression(ioTIFF_UNCOMPRESSED);
    p.SetBitsPerSample(8);
    p.SetSamplesPerPixel(page.HasAlphaChannel() ? 4 : 3);
}

/// Writes the page bound to io as output page n of file (1 creates the file).
/// Throws EInOutError when it could not be written: a page missing from the
/// output must not pass as a converted file.
void write_output_page(TImageIO& io, const std::string& file, int n)
{
    if (!edit::write_tiff_page(io, file, n))
        throw EInOutError("Unable to write page " + std::to_string(n) + " of " + file);
}

/// The reason an exception gives for the line it failed.
std::string reason_of(const std::exception& e)
{
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return "there is not enough memory for it";
    const std::string what = e.what();
    return what.empty() ? std::string("it stopped with an error") : what;
}

/// The rows of the keyword table by keyword, and the rows every line passes on
/// its way through the table: those that drop a side file a later line supersedes.
struct TKeywordIndex {
    std::unordered_map<std::string_view, std::vector<std::size_t>> rows;
    std::vector<std::size_t> side_file_rows;
};

const TKeywordIndex& keyword_index()
{
    static const TKeywordIndex index = [] {
        TKeywordIndex x;
        std::size_t n = 0;
        const TActionKeyword* rows = action_keywords(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::string_view keyword = rows[i].keyword;
            x.rows[keyword].push_back(i);
            if (keyword == "split" || keyword == "separate_rgb")
                x.side_file_rows.push_back(i);
        }
        return x;
    }();
    return index;
}

void delete_side_file(std::string& name)
{
    if (!name.empty() && plat::file_exists(name))
        plat::delete_file(name);
    name.clear();
}

} // namespace

/// The state of one call of Edit: the page, its loading object and the
/// counters. Lends the actions what they need of the call.
class TQelEdit::Call : public TActionHost {
public:
    explicit Call(TQelEdit& e) : e_(e), io_(TImageIO::CreateFromBitmap(&page_)) {}
    /// Side files live within a call, also when an exception ends it.
    ~Call() override
    {
        delete_side_file(e_.split_file);
        delete_side_file(e_.separate_file);
        delete_side_file(e_.gif_watermarked_file);
    }

    const std::string& host_file_name() const override { return e_.file_name; }
    int host_job_page() const override { return job_page_; }
    void set_output_dpi(int dpi) override
    {
        io_->Params().SetDpiX(dpi);
        io_->Params().SetDpiY(dpi);
    }
    const std::string& host_source_name() const override
    {
        return e_.original_filename.empty() ? e_.file_name : e_.original_filename;
    }
    int host_file_page() const override { return file_page_; }
    std::string* host_frames_file() override { return &e_.gif_watermarked_file; }

    bool host_split_grid() const override { return e_.pSettings->from_main; }
    /// One split and one separation per page, each into a new side file.
    std::optional<std::string> host_side_file(TSideFile which) override
    {
        bool& done = which == TSideFile::split ? split_done_ : separation_done_;
        if (done)
            return std::nullopt;
        done = true;
        std::string& side = which == TSideFile::split ? e_.split_file : e_.separate_file;
        side = temp_path() + ".tif";
        return side;
    }

    int run(const std::string& lbDone, const std::string& lbFail, const std::string& lbPage);

private:
    bool run_line(const std::string& line);
    int reduced_jpeg_scale();
    bool run_measured_resize(const std::string& line);
    void write_page();
    void copy_side_file(std::string& side);

    TQelEdit& e_;
    TIXBitmap page_;
    std::unique_ptr<TImageIO> io_;
    std::vector<std::string> chain_;
    int job_page_ = 0;
    int file_page_ = 0;
    int out_page_ = 1;
    int frame_delay_ = 0;  ///< the delay of the GIF frame loaded last, 0: none
    void note_delay()
    {
        const TIOParamBlock& p = io_->Params();
        frame_delay_ = p.FileType() == ftGIF ? p.GIF_DelayTime() : 0;
    }
    int result_ = kOk;
    bool split_done_ = false, separation_done_ = false;
    // The full picture's size when page 1 was decoded at a reduced scale.
    int full_width_ = 0, full_height_ = 0;
};

TQelEdit::TQelEdit() = default;
TQelEdit::~TQelEdit() = default;

void TQelEdit::print_log1(const std::string& _str) { log1 += _str + CRLF; }
void TQelEdit::print_log2(const std::string& _str) { log1 += _str + CRLF; }

int TQelEdit::Edit(std::string& Log, const std::string& lbDone, const std::string& lbFail,
                   const std::string& /*lbSkipped: nothing is reported as skipped*/, const std::string& lbPage,
                   bool& /*simple_conversion*/)
{
    log1.clear();
    fail_reason.clear();
    page_delays.clear();
    Call call(*this);
    int result = kFailed;
    try {
        result = call.run(lbDone, lbFail, lbPage);
    } catch (...) {
        // The lines up to the one that ended the chain, that one with its reason.
        Log = log1;
        throw;
    }
    Log = log1;
    return result;
}

int TQelEdit::Call::run(const std::string& lbDone, const std::string& lbFail, const std::string& lbPage)
{
    TMainSettings& s = *e_.pSettings;
    job_page_ = s.multipage_option == 2 || s.to_one_was_changed ? s.page_counter : 0;

    TIOParamBlock& p = io_->Params();
    p.SetBMP_HandleTransparency(true);
    p.SetJPEG_EnableAdjustOrientation(true);
    p.SetTIFF_EnableAdjustOrientation(true);
    io_->SetNativePixelFormat(true);

    // The background goes under transparent pages, unless the transparency
    // passes into a PNG unchanged.
    const std::string dest = plat::lower_ascii(s.orig_dest_ext);
    const bool background = s.show_transp && !((dest == "png" || dest == "apng") && s.copy_alpha);
    const std::string transparency_line = "Transparency(" + std::to_string(s.transp_red) + ";" +
                                          std::to_string(s.transp_green) + ";" + std::to_string(s.transp_blue) + ")";
    bool transparency_only = false;
    if (!e_.act_file.empty()) {
        chain_ = read_chain(e_.act_file);
        if (background)
            chain_.insert(chain_.begin(), transparency_line);
    } else if (background) {
        chain_ = {transparency_line};
        transparency_only = true;
    }
    if (chain_.empty())
        return kOk;

    p.SetImageIndex(0);
    // A chain that begins by shrinking a JPEG well below half its size reads
    // it at a reduced scale; the first resize then measures by the full picture.
    const int denom = s.multipage_actions != 1 || s.in_list(1, s.actions_pages) ? reduced_jpeg_scale() : 1;
    if (denom > 1)
        p.SetJPEG_Scale(denom == 8 ? ioJPEG_EIGHTH : denom == 4 ? ioJPEG_QUARTER : ioJPEG_HALF);
    io_->LoadFromFileAuto(e_.s_file);
    if (denom > 1) {
        p.SetJPEG_Scale(ioJPEG_FULLSIZE);
        const bool as_planned = p.FileType() == ftJPEG && p.JPEG_Scale_Used() == denom &&
                                page_.Width() == (full_width_ + denom - 1) / denom &&
                                page_.Height() == (full_height_ + denom - 1) / denom;
        if (!as_planned) {
            full_width_ = full_height_ = 0;
            io_->LoadFromFileAuto(e_.s_file);
        }
    }
    note_delay();
    const std::string ext = plat::lower_ascii(file_ext(e_.s_file));
    int count = 1;
    if (ext == ".gif")
        count = p.GIF_ImageCount();
    else if (ext == ".tif" || ext == ".tiff")
        count = p.TIFF_ImageCount();
    if (s.pages_limit > 0 && s.pages_limit < count)
        count = s.pages_limit;
    if (count <= 0)
        return kOk;

    for (int page = 1; page <= count; ++page) {
        ++job_page_;
        file_page_ = page;
        std::atomic_ref<int>(s.page_counter).fetch_add(1);
        const bool edited = s.multipage_actions != 1 || s.in_list(page, s.actions_pages);
        split_done_ = separation_done_ = false;
        if (page > 1) {
            p.SetImageIndex(page - 1);
            io_->LoadFromFileAuto(e_.s_file);
            note_delay();
            // Every worker sets the same value from the same job setting;
            // written only when it differs, so the shared switch settles after
            // the first page.
            TIXImageGlobalSettings* g = IXGetGlobalSettings();
            if (g->EnableCMS() != (s.icc_option == 1))
                g->SetEnableCMS(s.icc_option == 1);
        }
        if (transparency_only && !page_.HasAlphaChannel())
            return kNothingChanged;
        if (p.Width() == 0 || p.Height() == 0 || page_.IsEmpty()) {
            if (e_.fail_reason.empty())
                e_.fail_reason = "page " + std::to_string(page) + " could not be read";
            result_ = kPageNotLoaded;
            continue;
        }
        if (count > 1 && !transparency_only)
            e_.print_log1("     " + lbPage + " " + std::to_string(page) + ":");
        if (edited)
            for (const std::string& line : chain_) {
                const std::string name = command_name(line);
                const bool reported = plat::lower_ascii(name) != "transparency";
                // A failed line says why: the action's own reason, what an
                // outside program it ran said, or the error that stopped it.
                const auto failed = [&](std::string why) {
                    if (why.empty())
                        why = tool_complaint();
                    if (why.empty())
                        why = "the action could not be applied to this page";
                    if (reported)
                        e_.print_log2("     " + action_caption(name) + "..." + lbFail + " (" + shown_in_log(why) + ")");
                    if (e_.fail_reason.empty())
                        e_.fail_reason = action_caption(name) + ": " + why;
                };
                action_reason().clear();
                clear_tool_complaint();
                bool ok = false;
                try {
                    ok = &line == &chain_.front() && full_width_ > 0 ? run_measured_resize(line) : run_line(line);
                } catch (const std::exception& x) {
                    // Not contained: the error ends the chain.
                    failed(action_reason().empty() ? reason_of(x) : action_reason());
                    throw;
                }
                if (ok) {
                    if (reported)
                        e_.print_log2("     " + action_caption(name) + "..." + lbDone);
                } else {
                    failed(action_reason());
                    result_ = kFailed;
                }
            }
        write_page();
    }
    return result_;
}

/// The scale (2, 4 or 8; 1 for none) at which page 1 can be decoded: the
/// source is a JPEG and the chain's first line resizes it with a smoothing
/// filter to no more than the reduced size in both sides, so the filter only
/// ever shrinks (the DCT scaling already averages the dropped detail). Sets
/// the full size.
int TQelEdit::Call::reduced_jpeg_scale()
{
    const std::string ext = plat::lower_ascii(file_ext(e_.s_file));
    if (ext != ".jpg" && ext != ".jpeg")
        return 1;
    Script_com com;
    command_params(chain_.front(), com);
    const std::string name = plat::lower_ascii(com.name);
    if (name != "resize" && name != "resize2")
        return 1;
    TIXBitmap none;
    auto probe = TImageIO::CreateFromBitmap(&none);
    probe->ParamsFromFile(e_.s_file);
    const TIOParamBlock& p = probe->Params();
    if (probe->Aborting() || p.FileType() != ftJPEG)
        return 1;
    int W = p.Width(), H = p.Height(), w = 0, h = 0;
    // The reader turns the picture by its EXIF orientation after decoding.
    const bool turned = p.EXIF_Orientation() >= 5 && p.EXIF_Orientation() <= 8;
    if (turned)
        std::swap(W, H);
    if (!resize_line_target(com, W, H, w, h))
        return 1;
    for (const int d : {8, 4, 2})
        if ((W + d - 1) / d >= w && (H + d - 1) / d >= h) {
            full_width_ = W;
            full_height_ = H;
            return d;
        }
    return 1;
}

bool TQelEdit::Call::run_measured_resize(const std::string& line)
{
    Script_com com;
    command_params(line, com);
    return run_resize_measured(TActionLine{page_, com, *this}, full_width_, full_height_) == 0;
}

bool TQelEdit::Call::run_line(const std::string& line)
{
    Script_com com;
    command_params(line, com);
    const std::string lower = plat::lower_ascii(command_name(line));
    const std::string upper = plat::upper_ascii(com.name);
    std::size_t n = 0;
    const TActionKeyword* rows = action_keywords(n);
    bool ok = false, named = false, counted = false;
    const TActionLine args{page_, com, *this};
    // Only the rows a walk through the whole table would act on, in its order:
    // those named by the line, and those that drop a side file.
    const TKeywordIndex& index = keyword_index();
    std::vector<std::size_t> visit = index.side_file_rows;
    for (const std::string* name : {&lower, &upper})
        if (const auto it = index.rows.find(*name); it != index.rows.end())
            visit.insert(visit.end(), it->second.begin(), it->second.end());
    std::sort(visit.begin(), visit.end());
    visit.erase(std::unique(visit.begin(), visit.end()), visit.end());
    for (const std::size_t i : visit) {
        const TActionKeyword& row = rows[i];
        const std::string_view keyword = row.keyword;
        // A side file that a later line supersedes never reaches the output.
        if (keyword == "split")
            delete_side_file(e_.split_file);
        else if (keyword == "separate_rgb")
            delete_side_file(e_.separate_file);
        const bool change_to = keyword.starts_with("CHANGE_TO");
        if (change_to ? upper != keyword : lower != keyword)
            continue;
        named = true;
        if (!row.counts.accepts(com.count))
            continue;
        counted = true;
        try {
            ok = row.run(args) == 0;
        } catch (const std::exception& x) {
            if (!row.contained)
                throw;
            ok = false;
            edit::fail_because(reason_of(x));
        }
    }
    if (!named)
        edit::fail_because("there is no action of that name");
    else if (!counted)
        edit::fail_because("the line has " + std::to_string(com.count) + " parameters, which this action does not take");
    return ok;
}

void TQelEdit::Call::write_page()
{
    page_write_params(*io_, page_);
    if (e_.gif_watermarked_file.empty() && e_.split_file.empty() && e_.separate_file.empty()) {
        write_output_page(*io_, e_.o_file, out_page_++);
        e_.page_delays.push_back(frame_delay_);
        return;
    }
    copy_side_file(e_.gif_watermarked_file);
    copy_side_file(e_.split_file);
    copy_side_file(e_.separate_file);
}

void TQelEdit::Call::copy_side_file(std::string& side)
{
    if (side.empty())
        return;
    const std::string file = side;
    try {
        TIXBitmap bmp;
        auto io = TImageIO::CreateFromBitmap(&bmp);
        io->ParamsFromFile(file);
        const int pages = io->Params().TIFF_ImageCount();
        for (int j = 1; j <= pages; ++j) {
            io->Params().SetImageIndex(j - 1);
            io->LoadFromFile(file);
            if (io->Aborting())
                throw EInOutError("Unable to read page " + std::to_string(j) + " of " + file);
            page_write_params(*io, bmp);
            write_output_page(*io, e_.o_file, out_page_++);
            e_.page_delays.push_back(frame_delay_);
        }
    } catch (const std::exception&) {
        // The pages of the side file are the page's result: with one missing
        // the file fails rather than converting with pages left out.
        result_ = kFailed;
    }
    delete_side_file(side);
}

} // namespace tv
