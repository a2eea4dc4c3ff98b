// Name patterns.
#include "app/model/TNamePatterns.h"

#include <QRegularExpression>
#include <QSet>

namespace tavil {

namespace {

bool partMatches(QStringView pattern, const QString& text)
{
    QString expression;
    for (const QChar c : pattern)
        expression += (c == QLatin1Char('*') || c == QLatin1Char('%')) ? QStringLiteral(".*")
                                                                        : QRegularExpression::escape(QString(c));
    const QRegularExpression re(QRegularExpression::anchoredPattern(expression),
                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return re.match(text).hasMatch();
}

}  // namespace

bool NameMatches(const QString& pattern, const QString& owner, const QString& name)
{
    const qsizetype dot = pattern.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return partMatches(pattern, name);
    return partMatches(QStringView(pattern).first(dot), owner) && partMatches(QStringView(pattern).sliced(dot + 1), name);
}

TPatternResult ResolvePatterns(const std::vector<TDBNamePattern>& patterns, int kind,
                               const QList<QPair<QString, QString>>& catalogue, const TDBObjects& listed)
{
    TPatternResult result;
    QSet<QString> known;
    for (int i = 0; i < listed.Count(); ++i)
        known.insert(listed.Items(i)->FullName().toCaseFolded());
    std::vector<const TDBNamePattern*> includes, excludes;
    for (const TDBNamePattern& p : patterns)
        if (p.Kind == kind)
            (p.Exclude ? excludes : includes).push_back(&p);
    for (size_t i = 0; i < includes.size(); ++i)
        result.Counts.append(0);
    for (const auto& [owner, name] : catalogue) {
        bool excluded = false;
        for (const TDBNamePattern* p : excludes)
            excluded = excluded || NameMatches(p->Pattern, owner, name);
        if (excluded)
            continue;
        bool matched = false;
        for (size_t i = 0; i < includes.size(); ++i)
            if (NameMatches(includes[i]->Pattern, owner, name)) {
                ++result.Counts[qsizetype(i)];
                matched = true;
            }
        const QString key = (owner + QLatin1Char('.') + name).toCaseFolded();
        if (matched && !known.contains(key)) {
            known.insert(key);
            result.Objects.append({owner, name});
        }
    }
    return result;
}

}  // namespace tavil
