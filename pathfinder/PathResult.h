// Result lists handed to the host: fixed at construction, freed by their Release.
#ifndef VEXAL_PF_PATH_RESULT_H
#define VEXAL_PF_PATH_RESULT_H

#include <cstddef>
#include <memory>

#include "VexalPathfinder.h"

namespace VexalPathfinderDll {

// One implementation for both list interfaces: the records lie back to back in one array.
template <class Interface, class Record>
class CResultList final : public Interface {
   public:
    CResultList(const Record* records, size_t count) : m_Count(count), m_Records(new Record[count ? count : 1]) {
        for (size_t i = 0; i < count; ++i) m_Records[i] = records[i];
    }
#if defined(_MSC_VER)
    ~CResultList() override = default;
    void Release() override { delete this; }
#else
    ~CResultList() = default;
    void* DeletingDestructor(unsigned int flags) override {
        if (flags & 1) {
            delete this;
        } else {
            this->~CResultList();
        }
        return this;
    }
    void Release() override { DeletingDestructor(1); }
#endif
    int GetCount() override { return static_cast<int>(m_Count); }
    Record* GetItem(uint32_t index) override { return &m_Records[index]; }

   private:
    size_t m_Count;
    std::unique_ptr<Record[]> m_Records;
};

using CPathResult = CResultList<IVexalPathResultList, PathPoint>;
using CStepsCounterResult = CResultList<IVexalStepsCounterResultList, StepCountEntry>;

}  // namespace VexalPathfinderDll

#endif
