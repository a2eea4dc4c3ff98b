// Script files: decoding, line-break style and atomic writing.
#include "app/script/TScriptFile.h"

#include "app/support/cipher/LegacyText.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <array>
#include <cstring>
#include <memory>
#include <utility>

namespace tavil {

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr qsizetype kChunk = 1 << 20;

QString firstLineBreak(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n') return QStringLiteral("\n");
        if (text[i] == u'\r') return i + 1 < text.size() && text[i + 1] == u'\n' ? QStringLiteral("\r\n") : QStringLiteral("\r");
    }
    return QStringLiteral("\n");
}

// Unicode value to Windows-1252 byte, 0 for "none" (byte 0 maps to U+0000 and is handled apart).
const std::array<unsigned char, 0x10000>& cp1252Table()
{
    static const auto table = [] {
        auto t = std::make_unique<std::array<unsigned char, 0x10000>>();
        t->fill(0);
        char bytes[256];
        for (int b = 0; b < 256; ++b) bytes[b] = static_cast<char>(b);
        const QString chars = DecodeWindows1252(QByteArrayView(bytes, 256));
        for (int b = 1; b < 256; ++b) (*t)[chars[b].unicode()] = static_cast<unsigned char>(b);
        return t;
    }();
    return *table;
}

}  // namespace

bool EncodeWindows1252(QStringView text, QByteArray& out)
{
    const auto& table = cp1252Table();
    const qsizetype base = out.size();
    out.resize(base + text.size());
    char* dst = out.data() + base;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0) {
            *dst++ = 0;
            continue;
        }
        const unsigned char b = table[u];
        if (!b) {
            out.truncate(base);
            return false;
        }
        *dst++ = static_cast<char>(b);
    }
    return true;
}

TScriptText DecodeScript(const QByteArray& bytes)
{
    TScriptText result;
    QByteArrayView body(bytes);
    if (body.startsWith(QByteArrayView(kBom, 3))) {
        body = body.sliced(3);
        result.Format.Encoding = TScriptFileFormat::Utf8WithBom;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    result.Text = decoder.decode(body);
    if (decoder.hasError()) {
        // Not UTF-8: a script saved by the Windows releases.
        result.Text = DecodeWindows1252(QByteArrayView(bytes));
        result.Format.Encoding = TScriptFileFormat::Windows1252;
    }
    result.Format.LineBreak = firstLineBreak(result.Text);
    return result;
}

TScriptText ReadScriptFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw TScriptFileError(file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw TScriptFileError(file.errorString());
    return DecodeScript(bytes);
}

bool IsUtf8(QByteArrayView bytes, qsizetype& complete)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // Plain ASCII eight bytes at a time.
        if (i + 8 <= n) {
            quint64 word;
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) extra = 1;
        else if (c == 0xE0) extra = 2, lo = 0xA0;
        else if (c == 0xED) extra = 2, hi = 0x9F;  // no surrogates
        else if (c >= 0xE1 && c <= 0xEF) extra = 2;
        else if (c == 0xF0) extra = 3, lo = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) extra = 3;
        else if (c == 0xF4) extra = 3, hi = 0x8F;
        else return false;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= n) {
                // Cut off by the chunk's end: whole so far.
                complete = i;
                return true;
            }
            const unsigned char b = p[i + k];
            if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return false;
        }
        i += extra + 1;
    }
    complete = n;
    return true;
}

TScriptDecoder::TScriptDecoder(enum TScriptFileFormat::Encoding encoding)
    : windows1252_(encoding == TScriptFileFormat::Windows1252)
{
    format_.Encoding = windows1252_ ? TScriptFileFormat::Windows1252 : TScriptFileFormat::Utf8;
}

TScriptFileFormat TScriptDecoder::Format() const { return format_; }

void TScriptDecoder::normalize(QByteArrayView utf8, QByteArray& out)
{
    const qsizetype base = out.size();
    out.resize(base + utf8.size());
    char* dst = out.data() + base;
    const char* src = utf8.data();
    const char* end = src + utf8.size();
    if (pendingCr_ && src < end) {
        if (*src == '\n') ++src;
        if (!breakKnown_) format_.LineBreak = src != utf8.data() ? QStringLiteral("\r\n") : QStringLiteral("\r");
        breakKnown_ = true;
        pendingCr_ = false;
    }
    while (src < end) {
        // Runs without CR are copied whole.
        const void* cr = std::memchr(src, '\r', size_t(end - src));
        const char* stop = cr ? static_cast<const char*>(cr) : end;
        if (!breakKnown_) {
            if (const void* lf = std::memchr(src, '\n', size_t(stop - src))) {
                (void)lf;
                format_.LineBreak = QStringLiteral("\n");
                breakKnown_ = true;
            }
        }
        std::memcpy(dst, src, size_t(stop - src));
        dst += stop - src;
        src = stop;
        if (src == end) break;
        *dst++ = '\n';
        ++src;
        if (src == end) {
            pendingCr_ = true;
        } else {
            if (!breakKnown_) format_.LineBreak = *src == '\n' ? QStringLiteral("\r\n") : QStringLiteral("\r");
            breakKnown_ = true;
            if (*src == '\n') ++src;
        }
    }
    out.truncate(dst - out.constData());
}

bool TScriptDecoder::feedUtf8(QByteArrayView bytes, QByteArray& out)
{
    QByteArray joined;
    if (!tail_.isEmpty()) {
        joined = tail_ + bytes.toByteArray();
        bytes = joined;
    }
    qsizetype complete = 0;
    if (!IsUtf8(bytes, complete)) return false;
    normalize(bytes.first(complete), out);
    tail_ = bytes.sliced(complete).toByteArray();
    return true;
}

bool TScriptDecoder::Feed(QByteArrayView bytes, QByteArray& out)
{
    if (windows1252_) {
        normalize(DecodeWindows1252(bytes).toUtf8(), out);
        return true;
    }
    if (started_) return feedUtf8(bytes, out);
    // The byte-order mark can only be told once three bytes are there.
    tail_.append(bytes.data(), bytes.size());
    if (tail_.size() < 3 && QByteArrayView(kBom, 3).startsWith(tail_)) return true;
    return start(out);
}

bool TScriptDecoder::start(QByteArray& out)
{
    started_ = true;
    const QByteArray first = std::exchange(tail_, QByteArray());
    QByteArrayView body(first);
    if (body.startsWith(QByteArrayView(kBom, 3))) {
        format_.Encoding = TScriptFileFormat::Utf8WithBom;
        body = body.sliced(3);
    }
    return feedUtf8(body, out);
}

bool TScriptDecoder::Finish(QByteArray& out)
{
    if (!started_ && !windows1252_ && !start(out)) return false;
    if (!tail_.isEmpty()) return false;
    if (pendingCr_ && !breakKnown_) format_.LineBreak = QStringLiteral("\r");
    pendingCr_ = false;
    return true;
}

TScriptFileFormat WriteScriptFile(const QString& path, QByteArrayView text, const TScriptFileFormat& format)
{
    TScriptFileFormat written = format;
    if (written.LineBreak.isEmpty()) written.LineBreak = QStringLiteral("\n");
    QString wide;
    if (written.Encoding == TScriptFileFormat::Windows1252) {
        // Every character must have its byte, or the whole file goes out as UTF-8.
        wide = QString::fromUtf8(text);
        QByteArray probe;
        if (!EncodeWindows1252(wide, probe)) {
            written.Encoding = TScriptFileFormat::Utf8;
            wide.clear();
        }
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw TScriptFileError(file.errorString());
    auto fail = [&]() {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw TScriptFileError(reason);
    };
    QByteArray chunk;
    chunk.reserve(kChunk + 4096);
    if (written.Encoding == TScriptFileFormat::Utf8WithBom) chunk.append(kBom, 3);
    const bool cp1252 = written.Encoding == TScriptFileFormat::Windows1252;
    QByteArray lineBreak;
    if (cp1252) EncodeWindows1252(written.LineBreak, lineBreak);
    else lineBreak = written.LineBreak.toUtf8();
    auto flush = [&](bool always) {
        if (chunk.isEmpty() || (!always && chunk.size() < kChunk)) return;
        if (file.write(chunk) != chunk.size()) fail();
        chunk.clear();
    };
    if (cp1252) {
        // Windows-1252 scripts are small: line by line over the decoded text.
        const QStringView all(wide);
        qsizetype at = 0;
        while (true) {
            qsizetype end = at;
            while (end < all.size() && all[end] != u'\n' && all[end] != u'\r') ++end;
            EncodeWindows1252(all.sliced(at, end - at), chunk);
            if (end == all.size()) break;
            chunk += lineBreak;
            at = end + (all[end] == u'\r' && end + 1 < all.size() && all[end + 1] == u'\n' ? 2 : 1);
            flush(false);
        }
    } else {
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            const char* stop = p;
            while (stop < end && *stop != '\n' && *stop != '\r') ++stop;
            chunk.append(p, stop - p);
            if (stop == end) break;
            chunk += lineBreak;
            p = stop + (*stop == '\r' && stop + 1 < end && stop[1] == '\n' ? 2 : 1);
            flush(false);
        }
    }
    flush(true);
    if (!file.commit()) throw TScriptFileError(file.errorString());
    return written;
}

}  // namespace tavil
