#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

class QTextDocument;

// Rich text in RTF over QTextDocument: letters, transcriptions and text documents are kept
// as RTF so that other word processors open them, and RTF they write opens here.
//
// What travels both ways: fonts, sizes, bold, italic, underline, strike-out, text colour,
// alignment, indents, space before and after, bullet and numbered lists, line breaks, tabs,
// tables of plain cells, and any Unicode text (\uN with a Windows-1252 fallback).
// Pictures, objects, headers, footers and styles are read past.

namespace quillchart::text {

// A text that is not RTF, or RTF too broken or too large to read, worded for the user.
class rtf_error : public std::runtime_error {
public:
    explicit rtf_error(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// The largest RTF text that is read: far beyond any letter, small enough that a hostile
// file cannot exhaust memory.
inline constexpr qsizetype rtf_max_size = 64 * 1024 * 1024;
// The deepest nesting of groups that is read.
inline constexpr int rtf_max_depth = 200;

// Replaces the document's content with the RTF text. Throws rtf_error and leaves the
// document empty when the text cannot be read.
void read_rtf(const QByteArray& rtf, QTextDocument& document);

// The document as RTF (7-bit text, Unicode as \uN).
QByteArray write_rtf(const QTextDocument& document);

// True when the bytes start as an RTF text does ("{\rtf").
bool looks_like_rtf(const QByteArray& bytes);

// The plain text of an RTF text (paragraphs joined with "\n"); throws rtf_error.
QString rtf_to_plain_text(const QByteArray& rtf);

// A minimal RTF text holding the plain text, one paragraph per line.
QByteArray plain_text_to_rtf(const QString& text);

} // namespace quillchart::text
