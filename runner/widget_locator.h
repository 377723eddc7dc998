#pragma once
class QObject;

namespace host {
// For programs that drive the client from outside as a user would (the
// benchmarks): with VEXA_REPORT_WIDGETS set, the host answers lines on its
// standard input with where a widget is on screen, so clicks land on the
// control a person would aim at.
//   "where NAME"  -> "WIDGET x y w h" (global pixels) of the first visible
//                    widget whose accessible or object name is NAME
//   "class NAME"  -> the same for the first visible widget of that class
//   "names"       -> a "NAME class 'accessible' 'object'" line per visible
//                    named widget, then "WIDGET none"
//   "census start" / "census stop" -> the paint events (and their pixels)
//                    per widget and the timer events per object in between,
//                    a "PAINT n pixels WHO" / "TIMER n WHO" line each, then
//                    "WIDGET none"
//   anything not found -> "WIDGET none"
// Does nothing when the variable is not set.
void startWidgetLocator(QObject* owner);
}  // namespace host
