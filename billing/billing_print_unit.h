#pragma once

// The billing-info printout: the detail text line by line on pages with half-inch margins in
// Arial 10 points, each line word-wrapped to the printable width.

#include <QPagedPaintDevice>
#include <QStringList>
#include <functional>

namespace quillchart {

// The lines as printed. An empty line stays an empty line; a line of blanks prints nothing;
// any other line is trimmed, cut into words after each blank and filled word by word while
// the line still fits width; a word wider than the width on its own is cut into pieces by
// characters, each as long as still fits.
QStringList wrap_billing_lines(const QStringList& lines,
                               const std::function<double(const QString&)>& width_of, double width);

// Prints the text on the device (a printer, or a PDF writer), new pages as needed. False
// when the device cannot be painted on.
bool print_billing_info(QPagedPaintDevice& device, const QString& text);

} // namespace quillchart
