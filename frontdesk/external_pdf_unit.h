#pragma once

// Showing an imported PDF in the desktop's own PDF viewer: the file is written into a
// folder only this user can read, then handed to the program associated with PDF files.

#include <QByteArray>
#include <QString>

namespace quillchart {

// Hands a file to the program that opens its kind of file.
class document_opener {
public:
    virtual ~document_opener() = default;
    // False when no program took it.
    virtual bool open(const QString& file_path) = 0;
};

// The desktop's associated program (xdg-open through QDesktopServices).
class desktop_opener : public document_opener {
public:
    bool open(const QString& file_path) override;
};

// The user's private folder for PDFs on their way to the viewer: "quillchart-pdf" in the
// runtime folder ($XDG_RUNTIME_DIR), or in the cache folder when there is none.
QString external_pdf_folder();

// Makes the folder (mode 0700, refusing one that is a link or another user's), deletes the
// "*.pdf" files in it, and writes the content as "file_tmp" + N + ".pdf" for the first N from
// 1 that is free (below 100), readable by this user only. False with the reason.
bool write_temporary_pdf(const QString& folder, const QByteArray& content, QString& file_path,
                         QString& reason);

} // namespace quillchart
