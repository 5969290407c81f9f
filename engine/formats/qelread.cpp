#include "engine/formats/qelread.h"

#include "engine/core/declare.h"
#include "engine/core/image_info.h"
#include "engine/core/main_settings.h"
#include "engine/formats/qelread_library.h"
#include "engine/formats/read_pyramid.h"
#include "imaging/codecs/xbm.h"
#include "imaging/codecs/xpm.h"
#include "platform/cmdline.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string_view>
#include <vector>
#include <mutex>

namespace tv {

namespace {

/// One entry of the reader chain: the extension list it serves, the reader's
/// name and the call (with any condition or retry the entry has). A reader
/// that this build does not have yet has no call; its entry is passed over.
struct ReaderEntry {
    const char* list;
    const char* reader;
    int (*call)(TQelRead&);
};

constexpr const char* kCameraRaw =
    ";orf;nrw;ari;obm;3fr;cap;dcs;drf;eip;iiq;ptx;pxn;r3d;rwl;rwz;srw;cine;mef;qtk;rw2;arw;bay;bmq;cr2;crw;cs1;dc2;"
    "dcr;dng;erf;ia;k25;kc2;mdc;mos;mrw;nef;pef;pxn;raf;raw;rdc;sr2;srf;x3f;sti;fff;tif;iiq;";
constexpr std::array<const char*, 10> kMultiFormat = {
    ";img;rle;ima;arf;g4;ace;acorn;php;ocp;nav;pix;als;alias;bm;2d;ami;iff;blk;info;cpc;atk;hdru;art;art;a64;aip;"
    "arn;sim;afx;img;gm;gm2;gm4;epa;ssp;b3d;bfl;bfli;sir;bfx;pic;pi;bob;til;brk;301;brt;cal;cals;gp4;cg4;",
    ";cdu;cmu;cp8;cpi;crg;can;big;cam;cmt;clo;rix;scx;ce;ce1;ce2;idc;pat;bmf;cpt;ncd;nct;dbw;map;fpg;dis;dpx;sd0;"
    "sd1;sd2;img;pi;pc;lbm;tdim;graf;img;cmp;doo;dd;jj;cut;drz;pix;ecc;c4;ei;eidi;$s;$c;!c;scr;sna;",
    ";esm;tdi;iff;fit;g3;fax;map;fpg;fi;fits;fts;fit;fbm;cbm;geo;sul;xcf;gbr;pat;4bt;clp;hf;gro;grb;hru;zbr;mdl;"
    "jtf;hpi;m8;hed;hir;lif;kps;pse;im5;imt;ica;iss;icb;mif;miff;ish;ish;ism;rlc2;b&w;b_w;g3n;img;iim;",
    ";iph;ipt;itg;cit;rle;ct;iimg;jif;vi;btn;vif;viff;xv;skn;cel;koa;gg;cin;dpx;pcc;dcx;kfx;kqp;lvp;lda;lwi;lff;"
    "cel;pzp;mgr;mtv;mac;mpnt;pic;pict;pct;fre;pd;mrf;411;pdx;bld;frm;pbt;mil;msp;img;ipg;pdb;pdb;sc2;mng;ncr;",
    ";pct;ntf;nitf;neo;nmp;stw;nlm;nol;oaz;bga;ofx;oil;abs;bga;pix;pic;clp;b16;pm;pcl;pmg;jbf;pfr;psp;msk;pat;tub;"
    "tex;pdb;pxa;pxs;art;pdb;fsy;psf;cat;apx;p64;prc;pic;pxr;picio;pixar;ib7;i17;i18;if9;pxa;pxb;pds;img;pspimage;",
    ";2bp;prf;pbm;rpbm;dcx;pgf;pgc;cvp;bum;pps;ppt;bs;pg;gb;pri;pic;mbm;ppp;pzl;q0;qdv;qrt;wal;vpb;qtif;qti;icn;"
    "rad;img;pic;rp;rgh;pic;rsb;j6i;001;pig;rpm;st4;stx;st4;st5;st6;st7;st8;dat;sar;sci;sct;sc;sfw;pwp;sj1;img;",
    ";rgb;bw;iris;sgi;skn;hrz;pan;pic;si;sir;pmp;tim;spu;spc;sps;ssi;pic;pac;seq;sdg;img;x;avs;mbfs;mbfavs;jps;"
    "ras;rast;sun;sr;scr;rs;iff;vff;suniff;taac;synu;syn;tg4;73i;82i;83i;85i;86i;89i;92i;hr;pdb;tnl;tny;tn1;tn2;tn3;",
    ";gaf;pst;upi;pe4;fac;face;rle;vit;wrl;vif;vic;vicar;img;vid;vda;vst;img;pix;vob;rla;rlb;fxm;fxs;fxo;ani;clp;"
    "xwd;x11;xbm;bm;xpm;pm;p7;xar;xif;xim;smp;yuv;qtl;uyvy;yuv;qtl;mim;wbc;wbp;wbz;wb1;wb0;jpm;",
    ";adt;bmg;ibg;bmx;bpr;bsg;cip;cpa;crd;dds;dol;dsi;dta;efx;ef3;f96;fcx;fmf;fp2;fun;fpr;fpt;ftf;fx3;g16;gig;gih;"
    "gmf;gun;ifl;icl;icns;imi;jig;jig;kap;mh;mic;mph;npm;nsr;ph;bn;gro2;gro4;pax;pcp;psa;psb;",
    ";pspbrush;pspframe;pspmask;sst;syj;tm2;tjp;trp;tsk;uni;v;vfx;wfx;wzl;kdc;pcd;fxr;fxd;gp4;ico;jpx;exr;jbg;nrw;"
    "mpo;vtf;",
};
constexpr const char* k3dFirst =
    ";3d;3ds;ac;ac3d;acc;ase;ask;b3d;blend;bvh;cob;cms;dae;enff;fbx;hmp;ifc;ifczip;irr;irrmesh;lwo;lws;lxo;md2;md3;"
    "md5anim;md5camera;md5mesh;mdc;mdl;mesh;mot;ms3d;ndo;nff;obj;off;pk3;ply;prj;q3o;q3s;scn;smd;stl;";
constexpr const char* k3dSecond = ";ter;uc;vta;x;xgl;zgl;3mf;amj;ogex;pmx;sib;stp;step;x3d;glb;gltf;zae;";
// Holds ";;": a file without an extension goes to the vector reader.
constexpr const char* kVector =
    ";tab;e00;bna;geojson;json;gxt;gmt;gtm;gtz;rec;000;ntf;gpx;kml;gml;kmz;fit;shp;ntf;;grb;gbp;gpb;gko;gm2;gbo;gtp;"
    "gml;gm1;gbr;gbx;art;sol;stc;sts;plc;pls;drd;top;bot;smt;smb;sst;ssb;tap;gtl;gbl;gts;gbs;gto;drl;gm4;xln;pho;"
    "spl;;pages;tab;dwfx;emf;wmf;svg;svgz;cdr;vsd;vss;vdx;vsdm;vsdx;e00;wmz;cgm;dgn;drw;dxf;dwg;dwf;shp;gbr;gbs;pct;"
    "mif;nap;plt;pcl;wpg;hpg;hpgl;hp2;pxl;prn;";

/// The PDF family may apply the vector improvement, whose temporary PDF goes
/// with the call.
int read_pdf_family(TQelRead& r)
{
    r.read_temp = false;
    r.improve_temp_pdf.clear();
    const int result = r.adobe_read(100);
    if (!r.improve_temp_pdf.empty())
        plat::delete_file(r.improve_temp_pdf);
    return result;
}

/// SVG goes to the vector reader instead when the vector improvement takes it:
/// then nothing is read here (no earlier entry takes SVG).
int read_svg(TQelRead& r)
{
    const TMainSettings* s = r.pSettings;
    if (s && s->v2r_improve && s->v2r_formats.find(";svg;") != std::string::npos)
        return TQelRead::kNothingRead;
    return r.svg_read();
}

/// Only ".001" files with the fax document's signature hold TIFF and LEAD
/// pictures; the others go on to the PDF reader.
int read_new_001(TQelRead& r)
{
    return is_new_001_file(r.s_file) ? r.new_001_read() : TQelRead::kNothingRead;
}

/// The converter takes only large FlashPix and Picture It files, and a tiny
/// result of it lets the FlashPix reader try as well.
int read_large_fpx(TQelRead& r)
{
    if (plat::file_size_of(r.s_file) <= 1048576)
        return TQelRead::kNothingRead;
    const int result = r.f300_plus();
    if (plat::file_size_of(r.o_file) < 102400)
        return TQelRead::kNothingRead;
    return result;
}

/// MrSID images from the level asked for down to the coarsest, until one
/// decodes; a negative level reads none.
int read_sid_levels(TQelRead& r)
{
    int result = TQelRead::kNothingRead;
    for (int level = r.pSettings ? r.pSettings->sid_level : 0; level >= 0 && result != TQelRead::kOk; --level)
        result = r.sid_read(level);
    return result;
}

/// A developed camera file is no plain TIFF copy for the worker.
int read_camera_raw(TQelRead& r)
{
    const int result = r.raw_read();
    if (result == TQelRead::kOk)
        r.simple_tif = false;
    return result;
}

/// Embroidery: the first pass measures where the stitches reach, the second
/// draws them shifted so that the design starts one pixel inside the image.
int read_dst(TQelRead& r)
{
    int x_min = 0, x_max = 0, y_min = 0, y_max = 0;
    r.dst_read_new(x_min, x_max, y_min, y_max, 0, 0);
    return r.dst_read_new(x_min, x_max, y_min, y_max, 1 - x_min, 1 - y_min);
}

/// [FIT] Option 1 reads FITS through ImageMagick, any other value through the
/// FITS converter.
int read_fits_by_option(TQelRead& r)
{
    return r.pSettings && r.pSettings->fit_option == 1 ? r.fits_read() : r.new_fits_read();
}

/// Photoshop layers as pages only when the job asks for them; else the image
/// library reads the composite.
int read_psd_layers(TQelRead& r)
{
    if (!r.pSettings || !r.pSettings->psd_load_layers)
        return TQelRead::kNothingRead;
    return r.psd_read();
}

/// Slide levels from the setting down to the tool's default, the first level
/// that can be written wins.
int read_scn_levels(TQelRead& r)
{
    return read_level_down(r.pSettings ? r.pSettings->scn_level : 1, -1, [&r](int l) { return r.scn_read(l); });
}

int read_svs_levels(TQelRead& r)
{
    return read_level_down(r.pSettings ? r.pSettings->svs_level : 1, -1, [&r](int l) { return r.svs_read(l); });
}

/// The job's choice first, then rendering, then the plain extractor.
int read_swf(TQelRead& r)
{
    int result = r.swf_read(r.pSettings && r.pSettings->swf_extract_images);
    if (result != TQelRead::kOk)
        result = r.swf_read(true);
    if (result != TQelRead::kOk)
        result = r.png_swf_extract_from_zip();
    return result;
}

/// The multi-format converter for the extensions of its lists. Several lists
/// name the same extension; one entry stands for all of them, so a file it
/// cannot read is not handed to it again.
int read_multi_format(TQelRead& r) { return r.f300_plus(); }

/// A GIMP brush: the 4-byte magic "GIMP" behind five big-endian header words.
bool is_gimp_brush(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[28] = {};
    return in.read(head, sizeof head) && std::string_view(head + 20, 4) == "GIMP";
}

/// GIS, Gerber and drawing files; a GIMP brush under the Gerber extension is
/// none of them, and the plotters' tools would only fail on it, slowly.
int read_vector_family(TQelRead& r)
{
    if (file_ext_lower(r.s_file) == ".gbr" && is_gimp_brush(r.s_file))
        return TQelRead::kNothingRead;
    return r.vec_read();
}

/// The end of an own reader that did not read the file. Content of another
/// format goes on quietly to the readers after it (and to the library's content
/// detection); a form it has no decoding for goes on with its reason, which
/// stands if no later reader takes the file; a damaged file ends the chain,
/// since no outside program reads a cut file better.
int own_reader_failed(TQelRead& r, TIXDecodeEnd end, const std::string& why)
{
    plat::delete_file(r.o_file);
    if (end == TIXDecodeEnd::NotOfFormat)
        return TQelRead::kNothingRead;
    r.error_text = why;
    r.give_up = end == TIXDecodeEnd::Damaged;
    return TQelRead::kFailed;
}

/// Icons and cursors: the image library reads every plain and PNG-stored
/// image of them, each image a page. Only what it has no decoding for goes on
/// to the outside readers.
int read_icon(TQelRead& r)
{
    std::string why;
    if (library_to_tiff(r.s_file, r.o_file, &why) && plat::file_exists(r.o_file))
        return TQelRead::kOk;
    const TIXDecodeEnd end = why.starts_with(kIXCutShort) || why == "the file is empty" ? TIXDecodeEnd::Damaged
                             : why.starts_with("not a ")                                 ? TIXDecodeEnd::NotOfFormat
                                                                                         : TIXDecodeEnd::Unsupported;
    return own_reader_failed(r, end, why);
}

/// X11 pixmaps and bitmaps, through the own decoders.
template <TIXDecodeEnd (*Decode)(std::string_view, TIXBitmap&, std::string&)>
int read_own(TQelRead& r)
{
    std::string why;
    const TIXDecodeEnd end = own_decoder_to_tiff(r.s_file, r.o_file, Decode, why);
    return end == TIXDecodeEnd::Done ? TQelRead::kOk : own_reader_failed(r, end, why);
}

// The chain in its order. The first reader that succeeds ends it; a failing
// one lets the later entries for the same extension try, so fallback pairs
// stand as consecutive entries. Readers join by filling in their call.
const ReaderEntry kChain[] = {
    {";cpc;", "cpc_read", [](TQelRead& r) { return r.cpc_read(); }},
    {";hpi;", "hpi_read", [](TQelRead& r) { return r.hpi_read(); }},
    {";flif;", "flif_read", [](TQelRead& r) { return r.flif_read(); }},
    {";kap;", "kap_read", [](TQelRead& r) { return r.kap_read(); }},
    {";pnm;dib;jpf;j2c;j2k;jpc;jp2;", "jp2000_read", [](TQelRead& r) { return r.jp2000_read(); }},
    {";png;apng;webp;webpll;", "apng_read", [](TQelRead& r) { return r.apng_read(); }},
    {";cine;", "cine_read", [](TQelRead& r) { return r.cine_read(); }},
    {kCameraRaw, "raw_read", read_camera_raw},
    {";exr;hdr;", "exr_read", [](TQelRead& r) { return r.exr_read(); }},
    {";jxr;", "hdr_read", [](TQelRead& r) { return r.hdr_read(); }},
    {";001;", "new_001_read", read_new_001},
    {";001;", "adobe_read", [](TQelRead& r) { return r.adobe_read(100); }},
    {";bif;", "bif_read", [](TQelRead& r) { return r.bif_read(); }},
    {";mix;fpx;", "f300_plus", read_large_fpx},
    {";mix;fpx;", "mix_fpx", [](TQelRead& r) { return r.mix_fpx(); }},
    {";dds;", "dds_read", [](TQelRead& r) { return r.dds_read(); }},
    {";xif;", "xif_read", [](TQelRead& r) { return r.xif_read(); }},
    {";fits;fit;fts;cpa;", "fits_read/new_fits_read", read_fits_by_option},
    {";php;", "new_php_read", [](TQelRead& r) { return r.new_php_read(); }},
    {";ico;cur;", "ico_read", read_icon},
    {";xpm;pm;", "xpm_read", read_own<IXXPMDecode>},
    {";xbm;bm;", "xbm_read", read_own<IXXBMDecode>},
    {kMultiFormat[0], "f300_plus", read_multi_format},
    {kMultiFormat[1], "f300_plus", read_multi_format},
    {kMultiFormat[2], "f300_plus", read_multi_format},
    {kMultiFormat[3], "f300_plus", read_multi_format},
    {kMultiFormat[4], "f300_plus", read_multi_format},
    {kMultiFormat[5], "f300_plus", read_multi_format},
    {kMultiFormat[6], "f300_plus", read_multi_format},
    {kMultiFormat[7], "f300_plus", read_multi_format},
    {kMultiFormat[8], "f300_plus", read_multi_format},
    {kMultiFormat[9], "f300_plus", read_multi_format},
    {";imi;", "imi_read", [](TQelRead& r) { return r.imi_read(); }},
    {";psp;", "psp_read", [](TQelRead& r) { return r.psp_read(); }},
    {";wbc;wbp;wbz;wb1;wb0;", "webshots", [](TQelRead& r) { return r.webshots(); }},
    {";mic;", "new_mic_read", [](TQelRead& r) { return r.new_mic_read(); }},
    {";cal;", "new_cal_read", [](TQelRead& r) { return r.new_cal_read(); }},
    {";cal;", "vec_read", [](TQelRead& r) { return r.vec_read(); }},
    {";cbm;", "cbm_read", [](TQelRead& r) { return r.cbm_read(); }},
    {";xps;oxps;", "vec_read", [](TQelRead& r) { return r.vec_read(); }},
    {";sid;", "sid_read", read_sid_levels},
    {";zip;7z;gz;arj;rar;tar;cbr;cbz;", "zip_read", [](TQelRead& r) { return r.zip_read(); }},
    {";nva;ai;pdf;pdp;", "adobe_read", read_pdf_family},
    {";eps;ps;epi;", "vec_read", [](TQelRead& r) { return r.vec_read(); }},
    {";svg;svgz;", "svg_read", read_svg},
    {";scn;", "scn_bio_read", [](TQelRead& r) { return r.scn_bio_read(); }},
    {";prj;", "new_prj_read", [](TQelRead& r) { return r.new_prj_read(); }},
    {";ifczip;", "ifczip_read", [](TQelRead& r) { return r.ifczip_read(); }},
    {k3dFirst, "stl_read", [](TQelRead& r) { return r.stl_read(); }},
    {k3dSecond, "stl_read", [](TQelRead& r) { return r.stl_read(); }},
    {kVector, "vec_read", read_vector_family},
    {";bpg;", "bpg_read", [](TQelRead& r) { return r.bpg_read(); }},
    {";xfig;sk;sk1;aff;cmx;", "uniconvertor_read", [](TQelRead& r) { return r.uniconvertor_read(); }},
    {";doc;docx;rtf;", "vec_read", [](TQelRead& r) { return r.vec_read(); }},
    {";swf;", "swf_read", read_swf},
    {";djvu;", "djvu_read", [](TQelRead& r) { return r.djvu_read(); }},
    {";tif;tiff;", "tif_read", [](TQelRead& r) { return r.tif_read(); }},
    {";pdn;", "pdn_read", [](TQelRead& r) { return r.pdn_read(); }},
    {";ora;kra;", "ora_read", [](TQelRead& r) { return r.ora_read(); }},
    {";car;", "car_read", [](TQelRead& r) { return r.car_read(); }},
    {";psd;", "psd_read", read_psd_layers},
    {";orb;", "orb_read", [](TQelRead& r) { return r.orb_read(); }},
    {";raw;", "bmp_raw_with_header_read", [](TQelRead& r) { return r.bmp_raw_with_header_read(); }},
    {";raw;", "bmp_raw_without_header_read", [](TQelRead& r) { return r.bmp_raw_without_header_read(); }},
    {";ioca;prn;prt;cmp;abc;abic;ica;afp;awd;cmw;ecw;flc;hdp;jbg;ptk;sff;ptoca;im1;fli;wdp;jbig;", "cmp_read", [](TQelRead& r) { return r.cmp_read(); }},
    {";mag;", "mag_read", [](TQelRead& r) { return r.mag_read(); }},
    {";mag;", "zip_read", [](TQelRead& r) { return r.zip_read(); }},
    {";dcm;dic;dicom;", "dcm_read", [](TQelRead& r) { return r.dcm_read(); }},
    {";dcm;dic;dicom;", "f300_plus", [](TQelRead& r) { return r.f300_plus(); }},
    {";cal;", "adobe_read", [](TQelRead& r) { return r.adobe_read(100); }},
    {";psf;", "psf_read", [](TQelRead& r) { return r.psf_read(); }},
    {";scn;", "scn_read", read_scn_levels},
    {";svs;", "svs_read", read_svs_levels},
    {";eip;", "new_eip_read", [](TQelRead& r) { return r.new_eip_read(); }},
    {";rgb;", "rgb_read", [](TQelRead& r) { return r.rgb_read(); }},
    {";ntf;nitf;", "ntf_read", [](TQelRead& r) { return r.ntf_read(); }},
    {";dst;", "dst_read_new", read_dst},
    {";txt;prt;001;rpt;ris;", "vec_read", [](TQelRead& r) { return r.vec_read(); }},
    {";mix;", "mix_read", [](TQelRead& r) { return r.mix_read(); }},
    {";fits;fit;", "fits_read", [](TQelRead& r) { return r.fits_read(); }},
    {";imd;", "imd_read", [](TQelRead& r) { return r.imd_read(); }},
    {";heic;heif;hif;", "heic_read", [](TQelRead& r) { return r.heic_read(); }},
    {";cr3;", "cr3_read", [](TQelRead& r) { return r.cr3_read(); }},
    {";cr3;", "raw_read", read_camera_raw},
    {";pat;", "new_ppp_read", [](TQelRead& r) { return r.new_ppp_read(); }},
    {";pat;", "pat_read", [](TQelRead& r) { return r.pat_read(); }},
    {";upi;", "new_upi_read", [](TQelRead& r) { return r.new_upi_read(); }},
    {";avif;", "avif_read", [](TQelRead& r) { return r.avif_read(); }},
    {";dat;", "dat_mpeg_read", [](TQelRead& r) { return r.dat_mpeg_read(); }},
    {";dat;", "new_dat_read", [](TQelRead& r) { return r.new_dat_read(); }},
    {";qoi;", "qoi_read", [](TQelRead& r) { return r.qoi_read(); }},
    {";jxl;", "jxl_read", [](TQelRead& r) { return r.jxl_read(); }},
    {";avif;", "im_read", [](TQelRead& r) { return r.im_read(); }},
    {";pen;", "pentax_read", [](TQelRead& r) { return r.pentax_read(); }},
    {";vsi;", "vsi_read", [](TQelRead& r) { return r.vsi_read(); }},
};

/// The multi-format converter's reader, which the deep-TIFF step uses too.
int (*const kF300Plus)(TQelRead&) = [](TQelRead& r) { return r.f300_plus(); };

bool contains_key(const char* list, const std::string& key)
{
    return std::string_view(list).find(key) != std::string_view::npos;
}

/// The tools' copy of the job settings. Workers share the settings object, so
/// the copy is made by the first worker that needs it and removed by the last
/// one still reading; no worker deletes a file another is handing to a tool.
class TempJobFile {
public:
    /// Empty, or why the copy may not be written: a text that would forge
    /// keys in it. The caller then fails its file.
    static std::string acquire(TMainSettings& settings)
    {
        std::lock_guard<std::mutex> lock(mutex());
        ++users();
        if (plat::file_exists(settings.cfg_file))
            return {};
        const std::string name = temp_path() + ".tmp";
        try {
            settings.write_ini_settings(name, 2);
        } catch (const plat::IniValueError& e) {
            return e.what();
        } catch (const std::exception&) {
            // Tools that need the copy then fail on their own; reading goes on.
        }
        settings.cfg_file = name;
        return {};
    }
    static void release(TMainSettings& settings)
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (users() > 0)
            --users();
        if (users() == 0 && plat::lower_ascii(file_ext(settings.cfg_file)) == ".tmp") {
            plat::delete_file(settings.cfg_file);
            settings.cfg_file.clear();
        }
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static int& users()
    {
        static int n = 0;
        return n;
    }
};

} // namespace

TQelRead::TQelRead() : only_first_page(false) {}

int TQelRead::decode_rle_dcm(const std::string& output)
{
    const std::string folder = apppath + "utl/dcmrle";
    const std::string command = utl_program("dcmrle/dcmdrle.exe") + " --byte-order-reverse " +
                                plat::quote_argument(s_file) + " " + plat::quote_argument(output);
    run_batch_in_folder(command, folder);
    return plat::file_exists(output) ? kOk : kFailed;
}

int TQelRead::Read()
{
    int result = kNothingRead;
    read_temp = true;
    simple_tif = true;
    path_source = plat::extract_file_path(s_file);
    apppath = with_backslash(app_path());

    error_text.clear();
    give_up = false;
    TMainSettings* settings = pSettings;
    if (settings)
        error_text = TempJobFile::acquire(*settings);
    if (!error_text.empty()) {
        TempJobFile::release(*settings);
        return kFailed;
    }

    // At most one preparatory copy; it is removed again at the end.
    std::string copy;
    std::string ext = file_ext_lower(s_file);
    const bool dicom = !ext.empty() && std::string_view(";.dcm;.dic;.dicom;").find(ext) != std::string_view::npos;
    if (dicom) {
        // The image library decodes every uncompressed, RLE, JPEG and JPEG 2000
        // layout exactly, at its full depth and through the file's own window;
        // the outside readers, which reject many of them, get only what it
        // cannot decode.
        std::string why;
        if (library_to_tiff(s_file, o_file, &why) && plat::file_exists(o_file)) {
            if (settings)
                TempJobFile::release(*settings);
            return kOk;
        }
        plat::delete_file(o_file);
        error_text = why;
    }
    if (dgn_path_needs_copy(s_file)) {
        copy = temp_path() + ext;
        plat::copy_file(s_file, copy);
        s_file = copy;
    } else if (ext == ".dat" && is_postscript_file(s_file)) {
        copy = temp_path() + ".ps";
        plat::copy_file(s_file, copy);
        if (plat::file_exists(copy))
            s_file = copy;
    } else if (dicom) {
        copy = temp_path() + ".dcm";
        if (decode_rle_dcm(copy) == kOk)
            s_file = copy;
        // The decompressor refuses every file that is not RLE-compressed: its
        // complaint says nothing of the file.
        clear_tool_complaint();
    }

    if (!plat::directory_exists(apppath + "utl")) {
        result = kNoToolFolder;
    } else {
        ext = file_ext_lower(s_file);
        const std::string key = ";" + (ext.size() > 1 ? ext.substr(1) : ext) + ";";
        plat::force_directories(plat::extract_file_path(temp_path()));
        result = read_steps(key);
    }

    if (!copy.empty())
        plat::delete_file(copy);
    if (settings)
        TempJobFile::release(*settings);
    if (result != kNoToolFolder && plat::file_exists(o_file))
        result = kOk;
    return result;
}

int TQelRead::read_steps(const std::string& key)
{
    int result = kNothingRead;
    try {
        // A reader that has said it cannot read the file is not asked again.
        std::vector<int (*)(TQelRead&)> failed;
        for (const ReaderEntry& entry : kChain) {
            if (result == kOk || give_up)
                break;
            if (!entry.call || !contains_key(entry.list, key) ||
                std::find(failed.begin(), failed.end(), entry.call) != failed.end())
                continue;
            result = entry.call(*this);
            if (result != kOk)
                failed.push_back(entry.call);
        }
        // A TIFF of 16 bits per channel is read again by the multi-format
        // converter, whatever read it before.
        if ((key == ";tif;" || key == ";tiff;") && is_deep_tiff(s_file)) {
            plat::delete_file(o_file);
            result = kF300Plus(*this);
        }
        if (result != kOk && key != ";dcm;" && !give_up)
            result = library_read();
    } catch (const std::exception&) {
        // A failing reader ends the chain; the result reached so far stands.
    }
    return result;
}

int TQelRead::library_read()
{
    std::string why;
    if (library_to_tiff(s_file, o_file, &why) && plat::file_exists(o_file))
        return kOk;
    // The library is the last resort for every format: when it does not
    // recognise the file at all, the outside reader that failed on it says
    // more.
    const bool unrecognised = why.starts_with("not a ");
    if (error_text.empty() && (tool_complaint().empty() || !unrecognised || detect_file_type(s_file) != 0))
        error_text = why;
    return kNothingRead;
}

} // namespace tv
