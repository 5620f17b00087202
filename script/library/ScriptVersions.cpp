#include "script/library/ScriptVersions.h"

#include "script/library/ScriptsFile.h"

namespace Script {

ScriptVersions ScriptVersions::undecoded(std::shared_ptr<const MappedFile> file, qsizetype begin,
                                         qsizetype end, int count)
{
    ScriptVersions versions;
    versions.m_file = std::move(file);
    versions.m_begin = begin;
    versions.m_end = end;
    versions.m_count = count;
    return versions;
}

void ScriptVersions::decode() const
{
    if (!m_file)
        return;
    m_list = ScriptsFile::readVersions(undecodedJson());
    m_file.reset();
}

const QList<ScriptVersion>& ScriptVersions::list() const
{
    decode();
    return m_list;
}

void ScriptVersions::prepend(ScriptVersion version)
{
    decode();
    m_list.prepend(std::move(version));
}

void ScriptVersions::removeLast()
{
    decode();
    m_list.removeLast();
}

QByteArrayView ScriptVersions::undecodedJson() const
{
    return m_file ? m_file->bytes().sliced(m_begin, m_end - m_begin) : QByteArrayView();
}

} // namespace Script
