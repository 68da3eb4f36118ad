#pragma once

// Handwriting for window tests: text written on a recognition field as a pen would, sample
// by sample, so the installed recognizer reads it as it reads a person's writing.

#include "ink/ink_input_panel_unit.h"
#include "ink/synthetic_ink.h"

#include <cstdint>
#include <string>

namespace quillchart::test {

inline void write_on(ink::TInk_Input_Panel* panel, const std::string& text) {
    ink::InkCanvas* canvas = panel->recognition_control()->canvas();
    const ink::Ink written = recognition::SyntheticHand().write(
        text, recognition::standard_styles(recognition::Neatness::neat).front(), 5, 300, 1100);
    for (const ink::Stroke& stroke : written.strokes) {
        for (std::size_t i = 0; i < stroke.packets.size(); ++i) {
            const ink::Packet& p = stroke.packets[i];
            const ink::InkSample sample{
                double(p.x),        double(p.y), p.pressure, true, ink::SampleDevice::pen,
                std::int64_t(i) * 7};
            if (i == 0)
                canvas->pen_down(sample);
            else
                canvas->pen_move(sample);
        }
        const ink::Packet& last = stroke.packets.back();
        canvas->pen_up(
            {double(last.x), double(last.y), last.pressure, true, ink::SampleDevice::pen, 0});
    }
}

} // namespace quillchart::test
