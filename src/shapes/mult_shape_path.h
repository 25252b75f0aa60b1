#pragma once
// A list of shape index paths (layer id, shape id, further part ids).
#include <cstdint>
#include <vector>

class kMultShapePath {
public:
    void AddPath(const std::vector<uint32_t>& path) { m_paths.push_back(path); }
    const std::vector<std::vector<uint32_t>>& Paths() const { return m_paths; }
    size_t Count() const { return m_paths.size(); }

private:
    std::vector<std::vector<uint32_t>> m_paths;
};
