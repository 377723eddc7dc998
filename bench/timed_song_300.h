/*
 * Builds the same synthetic song on each call as a JSON object, with all times in seconds from its
 * start.
 */
#pragma once
// A 300-line song with word timings: each line 3 s long, eight timed words.
#include "platform/json.h"

#include <string>

inline Json timedSong300() {
    Json lines = Json::array();
    const char* words[] = {"cuando", "la", "noche", "cae", "sobre", "la", "ciudad", "dormida"};
    for (int i = 0; i < 300; ++i) {
        const double start = i * 3.0;
        Json ws = Json::array();
        std::string text;
        for (int k = 0; k < 8; ++k) {
            // Words start 0.35 s apart and last 0.3 s: for i = 2 and k = 3 that is 7.05 to 7.35.
            ws.push_back(Json{{"text", words[k]}, {"start", start + k * 0.35}, {"end", start + k * 0.35 + 0.3}});
            text += (k ? " " : "") + std::string(words[k]);
        }
        lines.push_back(Json{{"time", start}, {"end_time", start + 2.9}, {"text", text}, {"words", ws}});
    }
    return Json{{"synced", true}, {"lines", lines}};
}
