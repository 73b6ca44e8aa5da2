#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/hw/hardware.h"

// What the user reads about the hardware routes the machine could not open, so that an empty
// tree says what to change: a first line, then one line per cause with the routes it closed;
// empty when every route is open.
std::string DescribeRefusedRoutes(const std::vector<platform::hw::stRouteRefusal>& refusals);

// The causes in one line for the status bar; empty when every route is open.
std::u16string SummarizeRefusedRoutes(const std::vector<platform::hw::stRouteRefusal>& refusals);

// At the end of a scan: writes the description to the stream unless it is the one written
// last (kept in lastSaid), and puts the summary into the status text.
void SayRefusedRoutes(const std::vector<platform::hw::stRouteRefusal>& refusals, FILE* stream,
                      std::string* lastSaid, char16_t* statusText);
