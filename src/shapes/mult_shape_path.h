#pragma once
// A list of shape index paths (layer id, shape id, further part ids).
#include <cstdint>
#include <memory>
#include <vector>

class kMultShapePath {
public:
    void AddPath(const std::vector<uint32_t>& path) { m_paths.push_back(path); }
    const std::vector<std::vector<uint32_t>>& Paths() const { return m_paths; }
    size_t Count() const { return m_paths.size(); }
    // Drops every path (size and capacity 0).
    void RemoveAll() { std::vector<std::vector<uint32_t>>().swap(m_paths); }
    // A copy of the first path without its last id (the selected shape's parent);
    // null when there is no path or the first one has at most one id.
    std::unique_ptr<std::vector<uint32_t>> GetParentPath() const
    {
        if (m_paths.empty() || m_paths.front().size() <= 1)
            return nullptr;
        return std::make_unique<std::vector<uint32_t>>(m_paths.front().begin(), m_paths.front().end() - 1);
    }

private:
    std::vector<std::vector<uint32_t>> m_paths;
};
