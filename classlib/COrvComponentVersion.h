#pragma once

#include <string>

// Version record of a component, as About boxes list it.
class COrvComponentVersion
{
public:
    COrvComponentVersion(const char* name, int major, int minor, int build, const char* company = nullptr,
                         const char* title = nullptr, const char* contact = nullptr, const char* copyright = nullptr);
    COrvComponentVersion(const char* name, const char* versionText, const char* company = nullptr,
                         const char* title = nullptr, const char* contact = nullptr, const char* copyright = nullptr);
    COrvComponentVersion(const COrvComponentVersion&) = default;
    COrvComponentVersion& operator=(const COrvComponentVersion&) = default;
    virtual ~COrvComponentVersion() = default;

    // null: ""
    void SetName(const char* name);
    // null: the current name
    void SetTitle(const char* title);
    // null: ""
    void SetCompany(const char* company);
    // null: "Copyright (C)"
    void SetCopyright(const char* copyright);
    // null: ""
    void SetContact(const char* contact);
    void SetVersion(int major, int minor, int build);
    // 1.0.0, then as many of "major.minor.build" as the text holds in front.
    void SetVersionText(const char* text);

    const std::string& GetName() const { return m_sName; }
    const std::string& GetTitle() const { return m_sTitle; }
    const std::string& GetCompany() const { return m_sCompany; }
    const std::string& GetCopyright() const { return m_sCopyright; }
    const std::string& GetContact() const { return m_sContact; }
    int GetMajor() const { return m_iMajor; }
    int GetMinor() const { return m_iMinor; }
    int GetBuild() const { return m_iBuild; }

    // "major.minor.build"
    std::string GetVersionText() const;
    // "<title>, Version <major.minor.build>"
    std::string GetTitleLine() const;
    // "<copyright> <company>", then " (<contact>)" when there is a contact.
    std::string GetCopyrightLine() const;

private:
    void SetTexts(const char* name, const char* company, const char* title, const char* contact, const char* copyright);

    std::string m_sName;
    std::string m_sTitle;
    std::string m_sCompany;
    std::string m_sCopyright;
    std::string m_sContact;
    int m_iMajor = 0;
    int m_iMinor = 0;
    int m_iBuild = 0;
};

// The version record of this class library.
COrvComponentVersion& GetLibraryComponentVersion();
