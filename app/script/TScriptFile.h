// Reading and writing script files. A file keeps its own line breaks and character set when it
// is saved again: the first line break of the file sets the style, and a file read as
// Windows-1252 (not valid UTF-8) is written as Windows-1252 while every character fits.
#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace tavil {

struct TScriptFileFormat {
    enum Encoding { Utf8, Utf8WithBom, Windows1252 };
    Encoding Encoding = Utf8;
    // "\r\n", "\n" or "\r".
    QString LineBreak = QStringLiteral("\n");
};

// The text of a file's bytes and the format they were written in. The byte-order mark is not
// part of the text.
struct TScriptText {
    QString Text;
    TScriptFileFormat Format;
};
TScriptText DecodeScript(const QByteArray& bytes);

// Reading or writing failed; what() is the system's reason.
class TScriptFileError : public std::runtime_error {
public:
    explicit TScriptFileError(const QString& reason) : std::runtime_error(reason.toStdString()), Reason(reason) {}
    QString Reason;
};

// Reads and decodes a whole file. Raises TScriptFileError.
TScriptText ReadScriptFile(const QString& path);

// A file's bytes, chunk by chunk, as the UTF-8 text the editor holds: every line break (CR LF,
// LF or CR) becomes LF, a leading byte-order mark is dropped and the format is noted on the way.
// The UTF-8 decoder stops (Feed returns false) at the first byte that is not UTF-8; the file is
// then read again from its start with a Windows-1252 decoder, as DecodeScript does.
class TScriptDecoder {
public:
    explicit TScriptDecoder(enum TScriptFileFormat::Encoding encoding = TScriptFileFormat::Utf8);
    // Appends the text of the next chunk to out; false when the bytes are not UTF-8.
    bool Feed(QByteArrayView bytes, QByteArray& out);
    // The end of the file; false when it ends inside a UTF-8 sequence.
    bool Finish(QByteArray& out);
    TScriptFileFormat Format() const;

private:
    void normalize(QByteArrayView utf8, QByteArray& out);
    bool feedUtf8(QByteArrayView bytes, QByteArray& out);
    bool start(QByteArray& out);

    bool windows1252_ = false;
    bool started_ = false;
    bool pendingCr_ = false;  // the chunk ended with CR: an LF next belongs to it
    bool breakKnown_ = false;
    QByteArray tail_;         // an incomplete UTF-8 sequence at a chunk's end
    TScriptFileFormat format_;
};

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF). `complete` is set to the length of the part that ends on a whole character.
bool IsUtf8(QByteArrayView bytes, qsizetype& complete);

// Writes a UTF-8 text (lines broken by LF, CR LF or CR) with the format's line break between
// lines, through a temporary file that replaces the target only when everything was written
// (the old file is untouched otherwise). Returns the format actually written: a Windows-1252
// file with characters outside that character set is written as UTF-8. Raises TScriptFileError.
TScriptFileFormat WriteScriptFile(const QString& path, QByteArrayView utf8Text, const TScriptFileFormat& format);

// Windows-1252 bytes of the text; false when a character has no byte there.
bool EncodeWindows1252(QStringView text, QByteArray& out);

}  // namespace tavil
