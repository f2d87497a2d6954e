#pragma once

#include <QString>

class HostWindow;

// A step of the scripted session: the label station opened through the library, logged in
// with a demo user, with the scale simulator on a TCP port as the terminal's scale; the
// station's picture is written once the simulator's weight shows. False on failure.
bool scriptedStation(HostWindow& host, const QString& user, const QString& file);
