#pragma once

class COrvOptionSet;

// The context that an option set's declarations run against: the direction
// of the exchange and, for the file store, its modified flag.
class COrvExchangeContext
{
public:
    COrvExchangeContext() = default;
    explicit COrvExchangeContext(int save) : m_bSave(save != 0) {}
    virtual ~COrvExchangeContext() = default;

    COrvExchangeContext(const COrvExchangeContext&) = delete;
    COrvExchangeContext& operator=(const COrvExchangeContext&) = delete;

    // True when members go into the store, false when they come from it.
    bool IsSaving() const { return m_bSave; }
    bool IsModified() const { return m_bModified; }
    COrvOptionSet* GetOwner() const { return m_pOwner; }

protected:
    bool m_bModified = false;
    bool m_bSave = false;
    COrvOptionSet* m_pOwner = nullptr;
};
