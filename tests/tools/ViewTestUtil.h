// Shared by the view's tests: requests to a Service in-process, and answers computed straight
// from the library with a map host of the test's own (while no Service holds the callbacks).
#ifndef VEXAL_TOOLS_TEST_VIEWTESTUTIL_H
#define VEXAL_TOOLS_TEST_VIEWTESTUTIL_H

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "common/Path.h"
#include "MapFiles.h"
#include "MapHost.h"
#include "view/Service.h"

namespace viewtest {

using nlohmann::json;
using vexalpath::view::Request;
using vexalpath::view::Response;
using vexalpath::view::Service;

inline maphost::TileMap ExampleMap(const std::string& name) {
    return maphost::LoadMap(std::string(TOOL_EXAMPLES) + "/" + name);
}

inline Request Get(const std::string& path, std::vector<std::pair<std::string, std::string>> params = {}) {
    Request r;
    r.Path = path;
    r.Params = std::move(params);
    return r;
}

inline Request Post(const std::string& path, const std::string& body) {
    Request r;
    r.Method = "POST";
    r.Path = path;
    r.Body = body;
    r.ContentType = "application/json";
    return r;
}

struct Answer {
    int Status = 0;
    json Body;  // the last line of a stream
    std::vector<json> Lines;
};

inline Answer Call(Service& s, const Request& r) {
    Response res = s.Handle(r);
    Answer a;
    a.Status = res.Status;
    std::istringstream in(vexalpath::view::Collect(res));
    std::string line;
    if (!res.Stream) {
        a.Body = json::parse(in.str(), nullptr, false);
        return a;
    }
    while (std::getline(in, line)) a.Lines.push_back(json::parse(line));
    if (!a.Lines.empty()) a.Body = a.Lines.back();
    return a;
}

// The path FindPath answers on map, asked directly.
struct Direct {
    int Status = 0;
    json Points = json::array();
};
inline Direct DirectFind(const maphost::TileMap& map, const maphost::Point& from, const maphost::Point& to) {
    maphost::MapHost host(map);
    auto* pf = GetPathfinder();
    host.Attach(pf);
    Direct d;
    int32_t status = 0;
    auto* list = pf->FindPath(&status, uint16_t(from.X), uint16_t(from.Y), int8_t(from.Z), uint16_t(to.X),
                              uint16_t(to.Y), int8_t(to.Z), 0, 0, 0, 0);
    d.Status = status;
    for (const maphost::Point& p : vexalpath::TakePoints(list)) d.Points.push_back({p.X, p.Y, p.Z});
    if (list) list->Release();
    return d;
}

// Every record CountStepsInArea answers for the rectangle, as [x, y, z, steps], sorted.
inline std::vector<std::vector<int>> DirectSteps(const maphost::TileMap& map, const maphost::Point& from, int x1,
                                                 int y1, int x2, int y2) {
    maphost::MapHost host(map);
    auto* pf = GetPathfinder();
    host.Attach(pf);
    std::vector<std::vector<int>> out;
    auto* list = pf->CountStepsInArea(uint16_t(from.X), uint16_t(from.Y), int8_t(from.Z), uint16_t(x1), uint16_t(y1), 0,
                                      uint16_t(x2), uint16_t(y2), 0, 0, 0);
    for (int i = 0; list && i < list->GetCount(); ++i) {
        const auto* e = list->GetItem(uint32_t(i));
        out.push_back({e->X, e->Y, e->Z, e->Steps});
    }
    if (list) list->Release();
    std::sort(out.begin(), out.end());
    return out;
}

// The records of a steps stream, sorted.
inline std::vector<std::vector<int>> StreamedSteps(const Answer& a) {
    std::vector<std::vector<int>> out;
    for (const json& l : a.Lines)
        if (l["type"] == "steps")
            for (const json& r : l["records"]) out.push_back(r.get<std::vector<int>>());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace viewtest

#endif
