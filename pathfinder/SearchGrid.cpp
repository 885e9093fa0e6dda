// The search grid: building it, claiming nodes and handing out chunks.
#include "SearchGrid.h"

namespace VexalPathfinderDll {

namespace {
// The small grid, whose records are one flat array.
constexpr int32_t kFlatSide = 350;
// Chunks are allocated this many at a time (64 KB).
constexpr size_t kBlockChunks = 64;
// Beyond this (12 MB of chunks) the chunks go back after a search that needed them.
constexpr size_t kKeepBlocks = (size_t{12} << 20) / (kBlockChunks * 64 * 16);
// Beyond this (4 MB of them) the second slots' pieces go back.
constexpr size_t kKeepHeadBlocks = (size_t{4} << 20) / (64 * 4);
// Beyond this (8 MB of overflow nodes) the pool goes back.
constexpr size_t kKeepOverflow = (size_t{8} << 20) / 20;
}  // namespace

SearchGrid::SearchGrid() : m_Empty(new Chunk()) {}

void SearchGrid::Build(int32_t side, uint8_t blockedMark) {
    m_Side = side;
    m_Area = static_cast<uint32_t>(side) * static_cast<uint32_t>(side);
    m_Reciprocal = ((uint64_t{1} << 32) + static_cast<uint64_t>(side) - 1) / static_cast<uint64_t>(side);
    for (int d = 0; d < 8; ++d) m_CellSteps[d] = kDirectionOffsets[d][0] * side + kDirectionOffsets[d][1];
    const size_t chunks = (size_t{m_Area} + kChunkCells - 1) >> kChunkBits;
    if (side <= kFlatSide) {
        if (m_FlatRecords.empty()) m_FlatRecords.resize(size_t{kFlatSide} * kFlatSide, CellRecord{0, {}});
        m_Flat = m_FlatRecords.data();
    } else {
        m_Flat = nullptr;
        if (m_Directory.size() < chunks) m_Directory.resize(chunks, m_Empty.get());
    }
    if (m_HeadDirectory.size() < chunks) m_HeadDirectory.resize(chunks, nullptr);
    m_Generation += kGenerationStep;
    if (m_Generation == 0) {
        for (CellRecord& r : m_FlatRecords) r.Stamp = 0;
        for (Chunk* c : m_Directory) {
            if (c == m_Empty.get()) continue;
            for (CellRecord& r : c->Records) r.Stamp = 0;
        }
        m_Generation = kGenerationStep;
    }
    m_Overflow.clear();
    m_Border = PathNode{0, 0, 0, blockedMark, 0, 0};
}

SearchGrid::CellRecord& SearchGrid::Touch(uint32_t cell) {
    if (!Writable(cell)) {
        if (m_FreeInBlock == 0) {
            m_Blocks.emplace_back(new Chunk[kBlockChunks]());
            m_FreeInBlock = kBlockChunks;
        }
        m_Directory[cell >> kChunkBits] = &m_Blocks.back()[kBlockChunks - m_FreeInBlock--];
    }
    CellRecord& r = Record(cell);
    if ((r.Stamp & kGenerationMask) != m_Generation) r.Stamp = m_Generation;
    return r;
}

void SearchGrid::AddMarks(uint32_t cell, uint8_t marks) { Touch(cell).Stamp |= marks & kMarkMask; }

uint32_t SearchGrid::FindOverflow(uint32_t cell, int8_t z) const {
    for (uint32_t id = OverflowHead(cell); id != 0;) {
        const OverflowNode& n = m_Overflow[id - kOverflowBase];
        if (n.Node.Z == z) return id;
        id = n.Next;
    }
    return 0;
}

uint32_t SearchGrid::FindSettledOverflow(uint32_t cell, int8_t z, uint8_t blocked, uint8_t closed,
                                         bool* settled) const {
    const uint32_t id = FindOverflow(cell, z);
    const PathNode& n = Node(id);
    *settled = n.Passability == blocked || n.ListState == closed;
    return id;
}

uint32_t SearchGrid::ClaimSlow(uint32_t cell, int8_t z) {
    CellRecord& r = Touch(cell);
    const uint32_t count = (r.Stamp & kCountMask) >> kCountShift;
    if (count == 0) {
        r.Stamp += kCountOne;
        r.First = PathNode{0, 0, 0, 0, 0, 0};
        return FirstNodeOf(cell);
    }
    if (r.First.Z == z) return FirstNodeOf(cell);
    uint32_t last = 0;
    for (uint32_t id = count > 1 ? OverflowHead(cell) : 0; id != 0;) {
        const OverflowNode& n = m_Overflow[id - kOverflowBase];
        if (n.Node.Z == z) return id;
        last = id;
        id = n.Next;
    }
    if (count >= kMaxNodesPerCell) return 0;
    const uint32_t id = kOverflowBase + static_cast<uint32_t>(m_Overflow.size());
    m_Overflow.push_back(OverflowNode{PathNode{0, 0, 0, 0, 0, 0}, 0, cell});
    uint32_t*& heads = m_HeadDirectory[cell >> kChunkBits];
    if (!heads) {
        m_HeadBlocks.emplace_back(new uint32_t[kChunkCells]());
        heads = m_HeadBlocks.back().get();
    }
    if (last == 0) {
        OverflowHead(cell) = id;
    } else {
        m_Overflow[last - kOverflowBase].Next = id;
    }
    r.Stamp += kCountOne;
    return id;
}

size_t SearchGrid::BytesReserved() const {
    return m_FlatRecords.capacity() * sizeof(CellRecord) + m_Blocks.size() * kBlockChunks * sizeof(Chunk) +
           m_Directory.capacity() * sizeof(Chunk*) + m_HeadBlocks.size() * kChunkCells * sizeof(uint32_t) +
           m_HeadDirectory.capacity() * sizeof(uint32_t*) + m_Overflow.capacity() * sizeof(OverflowNode);
}

void SearchGrid::ReleaseChunks() {
    for (Chunk*& c : m_Directory) c = m_Empty.get();
    m_Blocks.clear();
    m_FreeInBlock = 0;
}

void SearchGrid::Trim() {
    if (m_Blocks.size() > kKeepBlocks) ReleaseChunks();
    if (m_HeadBlocks.size() > kKeepHeadBlocks) {
        for (uint32_t*& h : m_HeadDirectory) h = nullptr;
        m_HeadBlocks.clear();
    }
    if (m_Overflow.capacity() > kKeepOverflow) std::vector<OverflowNode>().swap(m_Overflow);
}

}  // namespace VexalPathfinderDll
