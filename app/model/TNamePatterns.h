// Name patterns of object lists ("sales.*", "dbo.Order%", "*.tmp_*"): matching, and resolving
// the patterns of one kind against the objects a catalogue holds.
#pragma once

#include "app/model/TDBDataOptions.h"
#include "app/model/TDBObjects.h"

#include <QList>
#include <QPair>
#include <QString>

namespace tavil {

// True when owner.name matches the pattern: "*" and "%" stand for any run of characters (other
// characters, "_" included, stand for themselves) and letter case is ignored. The pattern's
// first "." parts owner from name; a pattern without "." matches the name under any owner.
bool NameMatches(const QString& pattern, const QString& owner, const QString& name);

struct TPatternResult {
    QList<QPair<QString, QString>> Objects;  // (owner, name) brought by the patterns, catalogue order
    QList<int> Counts;                       // per include pattern of the kind, in pattern order
};

// The objects of `kind` that an include pattern of that kind matches and no exclude pattern of
// it does, leaving out those `listed` already names; `catalogue` holds (owner, name) pairs.
// Counts tell how many objects each include pattern matched after the exclusions.
TPatternResult ResolvePatterns(const std::vector<TDBNamePattern>& patterns, int kind,
                               const QList<QPair<QString, QString>>& catalogue, const TDBObjects& listed);

}  // namespace tavil
