// AAC in MP4/M4A and other formats libsndfile does not read, through FFmpeg's demuxers and
// decoders, converted to 16-bit interleaved PCM at the stream's own rate.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "layers/audio-decoder/AudioFileReader.h"

namespace ox::layers::internal {

namespace {

class FfmpegReader final : public AudioFileReader {
public:
    ~FfmpegReader() override {
        swr_free(&_swr);
        av_frame_free(&_frame);
        av_packet_free(&_packet);
        avcodec_free_context(&_codec);
        avformat_close_input(&_format);
    }

    bool open(const std::string &path) {
        if (avformat_open_input(&_format, path.c_str(), nullptr, nullptr) < 0) return false;
        if (avformat_find_stream_info(_format, nullptr) < 0) return false;
        const AVCodec *decoder = nullptr;
        _streamIndex = av_find_best_stream(_format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (_streamIndex < 0 || !decoder) return false;
        AVStream *stream = _format->streams[_streamIndex];
        _codec = avcodec_alloc_context3(decoder);
        if (!_codec || avcodec_parameters_to_context(_codec, stream->codecpar) < 0) return false;
        if (avcodec_open2(_codec, decoder, nullptr) < 0) return false;
        if (_codec->sample_rate <= 0 || _codec->ch_layout.nb_channels <= 0) return false;

        AVChannelLayout layout{};
        if (_codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_default(&layout, _codec->ch_layout.nb_channels);
        } else if (av_channel_layout_copy(&layout, &_codec->ch_layout) < 0) {
            return false;
        }
        const int made = swr_alloc_set_opts2(&_swr, &layout, AV_SAMPLE_FMT_S16, _codec->sample_rate, &layout,
                                             _codec->sample_fmt, _codec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        if (made < 0 || swr_init(_swr) < 0) return false;
        _packet = av_packet_alloc();
        _frame = av_frame_alloc();
        if (!_packet || !_frame) return false;

        _timeBase = stream->time_base;
        _startPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        _info.sampleRate = _codec->sample_rate;
        _info.channels = static_cast<uint32_t>(_codec->ch_layout.nb_channels);
        const AVRational frameUnit{1, _codec->sample_rate};
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
            _info.frames = av_rescale_q(stream->duration, _timeBase, frameUnit);
        } else if (_format->duration != AV_NOPTS_VALUE && _format->duration > 0) {
            _info.frames = av_rescale_q(_format->duration, AV_TIME_BASE_Q, frameUnit);
        }
        return true;
    }

    const AudioFileInfo &info() const override { return _info; }

    int64_t read(int16_t *out, int64_t frames) override {
        int64_t done = 0;
        while (done < frames) {
            if (_pendingFrames == 0 && !decodeNext()) break;
            const int64_t n = std::min(frames - done, _pendingFrames);
            std::memcpy(out + done * _info.channels, _pending.data() + _pendingOffset * _info.channels,
                        static_cast<size_t>(n) * _info.channels * sizeof(int16_t));
            consume(n);
            done += n;
        }
        return done;
    }

    bool seek(int64_t target) override {
        if (target < 0) return false;
        if (target == _position) return true;
        // Demuxers seek to a packet at or before the target; the rest is decoded and dropped.
        const int64_t ts = _startPts + av_rescale_q(target, AVRational{1, _codec->sample_rate}, _timeBase);
        if (av_seek_frame(_format, _streamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0 && !rewind()) return false;
        restartDecoding();
        _positionKnown = false;
        if (!decodeNext()) {
            return atEndAfterSeek(target);
        }
        if (!_positionKnown) {
            // Without timestamps the position is only known when counted from the start.
            if (!rewind()) return false;
            restartDecoding();
            _position = 0;
            _positionKnown = true;
        }
        while (_position + _pendingFrames <= target) {
            consume(_pendingFrames);
            if (!decodeNext()) return atEndAfterSeek(target);
        }
        consume(target - _position);
        return true;
    }

    int64_t tell() override { return _position; }

private:
    bool rewind() { return av_seek_frame(_format, _streamIndex, _startPts, AVSEEK_FLAG_BACKWARD) >= 0; }

    void restartDecoding() {
        avcodec_flush_buffers(_codec);
        _flushing = false;
        _pendingFrames = 0;
        _pendingOffset = 0;
    }

    // The decoded data ended before the target: a target within the reported length or the
    // decoded one stands at the end (reads give 0), one beyond both is refused.
    bool atEndAfterSeek(int64_t target) { return target <= std::max(_info.frames, _position); }

    void consume(int64_t n) {
        _pendingOffset += n;
        _pendingFrames -= n;
        _position += n;
    }

    // Decodes the next frame of the stream into the pending samples; false at the end.
    bool decodeNext() {
        for (;;) {
            const int received = avcodec_receive_frame(_codec, _frame);
            if (received == 0) {
                const bool converted = convertFrame();
                av_frame_unref(_frame);
                if (converted) return true;
                continue;
            }
            if (received != AVERROR(EAGAIN)) return false;
            if (_flushing) return false;
            if (av_read_frame(_format, _packet) < 0) {
                _flushing = true;
                avcodec_send_packet(_codec, nullptr);
                continue;
            }
            if (_packet->stream_index == _streamIndex) {
                avcodec_send_packet(_codec, _packet);
            }
            av_packet_unref(_packet);
        }
    }

    bool convertFrame() {
        if (_frame->nb_samples <= 0) return false;
        if (!_positionKnown) {
            const int64_t pts = _frame->best_effort_timestamp;
            if (pts != AV_NOPTS_VALUE) {
                _position = av_rescale_q(pts - _startPts, _timeBase, AVRational{1, _codec->sample_rate});
                _positionKnown = true;
            }
        }
        _pending.resize(static_cast<size_t>(_frame->nb_samples) * _info.channels);
        auto *outPlane = reinterpret_cast<uint8_t *>(_pending.data());
        const int converted = swr_convert(_swr, &outPlane, _frame->nb_samples,
                                          const_cast<const uint8_t **>(_frame->extended_data), _frame->nb_samples);
        if (converted <= 0) return false;
        _pendingFrames = converted;
        _pendingOffset = 0;
        return true;
    }

    AVFormatContext *_format{nullptr};
    AVCodecContext *_codec{nullptr};
    SwrContext *_swr{nullptr};
    AVPacket *_packet{nullptr};
    AVFrame *_frame{nullptr};
    int _streamIndex{-1};
    AVRational _timeBase{1, 1};
    int64_t _startPts{0};
    AudioFileInfo _info;
    std::vector<int16_t> _pending;
    int64_t _pendingOffset{0};
    int64_t _pendingFrames{0};
    int64_t _position{0};
    bool _positionKnown{true};
    bool _flushing{false};
};

} // namespace

} // namespace ox::layers::internal

// The module's one entry: a reader of `path`, or null when FFmpeg cannot decode it. The caller
// owns the reader; its code stays loaded for the life of the process.
extern "C" __attribute__((visibility("default"))) ox::layers::AudioFileReader *oxOpenWithFfmpeg(const char *path) {
    using ox::layers::internal::FfmpegReader;
    static std::once_flag quiet;
    // Probing files libsndfile refused is routine; FFmpeg's own complaints would only add noise.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    auto reader = std::make_unique<FfmpegReader>();
    if (!path || !reader->open(path)) return nullptr;
    return reader.release();
}
