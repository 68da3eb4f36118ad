#pragma once

// What capture hands to the model, and the edits the pen makes on an ink: building a stroke
// from samples, erasing by point or by stroke, and picking and moving a selection. Plain C++:
// the widgets convert their events into InkSample once and call these.

#include "ink/ink_model.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quillchart::ink {

enum class SampleDevice { mouse, pen, eraser, touch };

// One input sample in ink space. Positions stay fractional until a stroke is built, so that
// converting from device pixels loses nothing on the way.
struct InkSample {
    double x = 0.0;        // HIMETRIC
    double y = 0.0;        // HIMETRIC
    float pressure = 0.5f; // 0..1; 0.5 when the device reports none
    bool has_pressure = false;
    SampleDevice device = SampleDevice::mouse;
    std::int64_t time_ms = 0;
};

// Device pixels to HIMETRIC at the given dots per inch, and back.
double pixels_to_himetric(double pixels, double dpi);
double himetric_to_pixels(double himetric, double dpi);

// Collects the samples of one pen-down .. pen-up into a stroke.
class StrokeBuilder {
public:
    void begin(const DrawingAttributes& attributes);
    // False when the sample lands on the same ink-space point as the last one.
    bool add(const InkSample& sample);
    bool active() const { return active_; }
    const Stroke& stroke() const { return stroke_; }
    // The stroke carries pressure only when some sample had it.
    Stroke finish();
    void cancel();

private:
    Stroke stroke_;
    bool active_ = false;
    bool pressure_seen_ = false;
};

// Removes the parts of strokes within `radius` of (x, y), counting each stroke's half width;
// strokes cut in the middle become two. Returns true when anything was erased.
bool erase_at_point(Ink& ink, double x, double y, double radius);

// Positions of the strokes that pass within `radius` of (x, y) (half width counted).
std::vector<std::size_t> strokes_hit(const Ink& ink, double x, double y, double radius);

// Positions of the strokes with at least one point inside the rectangle.
std::vector<std::size_t> strokes_in_rectangle(const Ink& ink, const Rect& area);

// Bounds (with pen) of the strokes at the given positions; nothing for an empty selection.
std::optional<Rect> selection_bounds(const Ink& ink, std::span<const std::size_t> positions);

void move_strokes(Ink& ink, std::span<const std::size_t> positions, std::int32_t dx,
                  std::int32_t dy);

} // namespace quillchart::ink
