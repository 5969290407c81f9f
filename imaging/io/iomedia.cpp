#include "imaging/io/iomedia.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

#include <cmath>
#include <cstring>

#include "imaging/container/ixbitmap.h"

namespace {

// FFmpeg's libraries are loaded when the first video is opened, not linked:
// with the codec libraries they bring, they are most of the libraries a
// program loads, and loading them would cost every start of the engine, the
// previews and the programs built on them most of its time, for the few runs
// that read a video. The major versions are those of the headers built with.
struct TAv {
  decltype(&::avformat_open_input) avformat_open_input = nullptr;
  decltype(&::avformat_find_stream_info) avformat_find_stream_info = nullptr;
  decltype(&::av_find_best_stream) av_find_best_stream = nullptr;
  decltype(&::av_read_frame) av_read_frame = nullptr;
  decltype(&::av_seek_frame) av_seek_frame = nullptr;
  decltype(&::avformat_close_input) avformat_close_input = nullptr;
  decltype(&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
  decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context = nullptr;
  decltype(&::avcodec_open2) avcodec_open2 = nullptr;
  decltype(&::avcodec_free_context) avcodec_free_context = nullptr;
  decltype(&::avcodec_flush_buffers) avcodec_flush_buffers = nullptr;
  decltype(&::avcodec_send_packet) avcodec_send_packet = nullptr;
  decltype(&::avcodec_receive_frame) avcodec_receive_frame = nullptr;
  decltype(&::av_packet_alloc) av_packet_alloc = nullptr;
  decltype(&::av_packet_free) av_packet_free = nullptr;
  decltype(&::av_packet_unref) av_packet_unref = nullptr;
  decltype(&::av_log_set_level) av_log_set_level = nullptr;
  decltype(&::av_dict_set) av_dict_set = nullptr;
  decltype(&::av_dict_free) av_dict_free = nullptr;
  decltype(&::av_frame_alloc) av_frame_alloc = nullptr;
  decltype(&::av_frame_free) av_frame_free = nullptr;
  decltype(&::av_frame_unref) av_frame_unref = nullptr;
  decltype(&::sws_getCachedContext) sws_getCachedContext = nullptr;
  decltype(&::sws_scale) sws_scale = nullptr;
  decltype(&::sws_freeContext) sws_freeContext = nullptr;
};

template <class F>
bool Bind(void* lib, const char* name, F& fn) {
  fn = lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
  return fn != nullptr;
}

// The loaded functions, or nullptr when a library is missing. The libraries
// stay loaded for the life of the process.
const TAv* Av() {
  static const std::unique_ptr<TAv> av = [] {
    void* util = dlopen("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* codec = dlopen("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* format = dlopen("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* scale = dlopen("libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    auto a = std::make_unique<TAv>();
    const bool ok = Bind(format, "avformat_open_input", a->avformat_open_input) &&
                    Bind(format, "avformat_find_stream_info", a->avformat_find_stream_info) &&
                    Bind(format, "av_find_best_stream", a->av_find_best_stream) &&
                    Bind(format, "av_read_frame", a->av_read_frame) && Bind(format, "av_seek_frame", a->av_seek_frame) &&
                    Bind(format, "avformat_close_input", a->avformat_close_input) &&
                    Bind(codec, "avcodec_alloc_context3", a->avcodec_alloc_context3) &&
                    Bind(codec, "avcodec_parameters_to_context", a->avcodec_parameters_to_context) &&
                    Bind(codec, "avcodec_open2", a->avcodec_open2) &&
                    Bind(codec, "avcodec_free_context", a->avcodec_free_context) &&
                    Bind(codec, "avcodec_flush_buffers", a->avcodec_flush_buffers) &&
                    Bind(codec, "avcodec_send_packet", a->avcodec_send_packet) &&
                    Bind(codec, "avcodec_receive_frame", a->avcodec_receive_frame) &&
                    Bind(codec, "av_packet_alloc", a->av_packet_alloc) &&
                    Bind(codec, "av_packet_free", a->av_packet_free) &&
                    Bind(codec, "av_packet_unref", a->av_packet_unref) &&
                    Bind(util, "av_log_set_level", a->av_log_set_level) &&
                    Bind(util, "av_dict_set", a->av_dict_set) && Bind(util, "av_dict_free", a->av_dict_free) &&
                    Bind(util, "av_frame_alloc", a->av_frame_alloc) && Bind(util, "av_frame_free", a->av_frame_free) &&
                    Bind(util, "av_frame_unref", a->av_frame_unref) &&
                    Bind(scale, "sws_getCachedContext", a->sws_getCachedContext) &&
                    Bind(scale, "sws_scale", a->sws_scale) && Bind(scale, "sws_freeContext", a->sws_freeContext);
    if (!ok) a.reset();
    return a;
  }();
  return av.get();
}

}  // namespace

struct TIXDirectShow::TState {
  AVFormatContext* Format = nullptr;
  AVCodecContext* Codec = nullptr;
  SwsContext* Scale = nullptr;
  int Stream = -1;
  std::int64_t Frames = 0;
  std::int64_t FirstPts = AV_NOPTS_VALUE;  // of the first frame, in stream units
  double FrameDuration = 0;                // in stream units
  std::int64_t Duration = 0;               // 100 ns units
  const TAv& av;
  explicit TState(const TAv& Av) : av(Av) {}
  ~TState() {
    av.sws_freeContext(Scale);
    av.avcodec_free_context(&Codec);
    av.avformat_close_input(&Format);
  }
};

namespace {

struct TPacket {
  const TAv& av;
  AVPacket* p = av.av_packet_alloc();
  ~TPacket() { av.av_packet_free(&p); }
};
struct TFrame {
  const TAv& av;
  AVFrame* f = av.av_frame_alloc();
  ~TFrame() { av.av_frame_free(&f); }
};

// The demuxers of plain video files. A playlist (HLS, concat, DASH, IMF ...)
// under a video's name would have FFmpeg read the other files or addresses
// it lists: those demuxers are not allowed, and only the file protocol is.
constexpr const char* kVideoDemuxers =
    "mpeg,mpegts,mpegvideo,m4v,h261,h263,h264,hevc,vc1,cavsvideo,avi,asf,mov,matroska,flv,ogg,dv,mxf,nut,rm,"
    "yuv4mpegpipe,mjpeg";

}  // namespace

TIXDirectShow::TIXDirectShow() = default;
TIXDirectShow::~TIXDirectShow() = default;

void TIXDirectShow::Close() { f.reset(); }
bool TIXDirectShow::IsOpen() const { return f != nullptr; }
std::int64_t TIXDirectShow::DurationTime() const { return f ? f->Duration : 0; }
std::int64_t TIXDirectShow::FrameCount() const { return f ? f->Frames : 0; }
std::int32_t TIXDirectShow::Width() const { return f ? f->Codec->width : 0; }
std::int32_t TIXDirectShow::Height() const { return f ? f->Codec->height : 0; }

bool TIXDirectShow::Open(const std::string& FileName) {
  Close();
  const TAv* loaded = Av();
  if (!loaded) return false;
  const TAv& av = *loaded;
  av.av_log_set_level(AV_LOG_QUIET);
  auto s = std::make_unique<TState>(av);
  AVDictionary* options = nullptr;
  av.av_dict_set(&options, "protocol_whitelist", "file", 0);
  av.av_dict_set(&options, "format_whitelist", kVideoDemuxers, 0);
  // "file:" takes the name as it stands, a colon in it too.
  const std::string url = "file:" + FileName;
  const int opened = av.avformat_open_input(&s->Format, url.c_str(), nullptr, &options);
  av.av_dict_free(&options);
  if (opened < 0) return false;
  if (av.avformat_find_stream_info(s->Format, nullptr) < 0) return false;
  const AVCodec* codec = nullptr;
  s->Stream = av.av_find_best_stream(s->Format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (s->Stream < 0 || !codec) return false;
  AVStream* st = s->Format->streams[s->Stream];
  s->Codec = av.avcodec_alloc_context3(codec);
  if (!s->Codec || av.avcodec_parameters_to_context(s->Codec, st->codecpar) < 0) return false;
  s->Codec->thread_count = 1;
  if (av.avcodec_open2(s->Codec, codec, nullptr) < 0 || s->Codec->width <= 0 || s->Codec->height <= 0) return false;

  // The frames are counted from the stream's packets: container headers often
  // have no count, or one that is only an estimate.
  TPacket pkt{av};
  std::int64_t minPts = AV_NOPTS_VALUE, frames = 0;
  while (av.av_read_frame(s->Format, pkt.p) >= 0) {
    if (pkt.p->stream_index == s->Stream) {
      ++frames;
      const std::int64_t t = pkt.p->pts != AV_NOPTS_VALUE ? pkt.p->pts : pkt.p->dts;
      if (t != AV_NOPTS_VALUE && (minPts == AV_NOPTS_VALUE || t < minPts)) minPts = t;
    }
    av.av_packet_unref(pkt.p);
  }
  if (frames == 0) return false;
  s->Frames = frames;
  s->FirstPts = minPts != AV_NOPTS_VALUE ? minPts : (st->start_time != AV_NOPTS_VALUE ? st->start_time : 0);
  AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
  s->FrameDuration = av_q2d(av_inv_q(rate)) / av_q2d(st->time_base);
  s->Duration = std::int64_t(std::llround(double(frames) * av_q2d(av_inv_q(rate)) * 1e7));
  f = std::move(s);
  return true;
}

bool TIXDirectShow::GrabFrame(std::int64_t Index, TIXBitmap* Bitmap) {
  if (!f || !Bitmap || Index < 0 || Index >= f->Frames) return false;
  const auto indexOf = [&](std::int64_t pts) {
    return std::int64_t(std::llround(double(pts - f->FirstPts) / f->FrameDuration));
  };
  const TAv& av = f->av;
  TPacket pkt{av};
  TFrame frame{av};
  // Decodes forward until the frame; ByTime: frames are told by their times,
  // else counted from the start. 1: found, 0: the first frame decoded already
  // lies past it (the seek overshot), -1: the stream ended first.
  const auto decode = [&](bool ByTime) {
    av.avcodec_flush_buffers(f->Codec);
    std::int64_t counted = 0;
    bool first = true, draining = false;
    for (;;) {
      if (!draining) {
        if (av.av_read_frame(f->Format, pkt.p) < 0) {
          draining = true;
          av.avcodec_send_packet(f->Codec, nullptr);
        } else {
          if (pkt.p->stream_index == f->Stream) av.avcodec_send_packet(f->Codec, pkt.p);
          av.av_packet_unref(pkt.p);
        }
      }
      for (;;) {
        const int r = av.avcodec_receive_frame(f->Codec, frame.f);
        if (r == AVERROR(EAGAIN)) break;
        if (r < 0) return -1;
        const std::int64_t pts = frame.f->best_effort_timestamp;
        const std::int64_t at = (ByTime && pts != AV_NOPTS_VALUE) ? indexOf(pts) : counted;
        ++counted;
        if (at >= Index) return (ByTime && first && at > Index) ? 0 : 1;
        first = false;
        av.av_frame_unref(frame.f);
      }
    }
  };
  // To the key frame at or before the frame and on from there; where the
  // container's seeking lands too late, the frames are counted from the start.
  const std::int64_t target = f->FirstPts + std::int64_t(std::llround(double(Index) * f->FrameDuration));
  int found = -1;
  if (Index > 0 && av.av_seek_frame(f->Format, f->Stream, target, AVSEEK_FLAG_BACKWARD) >= 0) found = decode(true);
  if (found != 1) {
    if (av.av_seek_frame(f->Format, -1, 0, AVSEEK_FLAG_BYTE) < 0 &&
        av.av_seek_frame(f->Format, f->Stream, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
      return false;
    found = decode(false);
  }
  if (found != 1) return false;
  const int w = frame.f->width, h = frame.f->height;
  if (w <= 0 || h <= 0 || !Bitmap->Allocate(w, h, ix24RGB)) return false;
  f->Scale = av.sws_getCachedContext(f->Scale, w, h, AVPixelFormat(frame.f->format), w, h, AV_PIX_FMT_BGR24,
                                  SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
  if (!f->Scale) return false;
  std::vector<std::uint8_t> rgb(std::size_t(w) * 3 * std::size_t(h));
  std::uint8_t* dst[1] = {rgb.data()};
  const int dstStride[1] = {w * 3};
  av.sws_scale(f->Scale, frame.f->data, frame.f->linesize, 0, h, dst, dstStride);
  for (int y = 0; y < h; ++y) std::memcpy(Bitmap->GetScanLine(y), rgb.data() + std::size_t(y) * w * 3, std::size_t(w) * 3);
  return true;
}
