#pragma once

#include <QColor>
#include <QString>

#include <optional>

// The one written form of a math image, from the rich text that writes it to
// the image provider and the copy that read it back:
// "image://math/<d|i>/<size>/<aarrggbb>/<top>/<bottom>/<side>/<base64url TeX>",
// and "/<after>" when the image leaves room after the formula.
struct MathImageUrl {
    bool display = false;
    double fontSize = 0;
    QColor color;
    double top = 0;
    double bottom = 0;
    double side = 0;
    QString tex;
    // Transparent room right of the formula: the width of the punctuation
    // that follows it in the text, which is pulled back over it (rich text).
    double after = 0;

    static QString scheme(); // "image://math/"

    // The fields after the scheme: sizes and margins with two decimals, the
    // side whole, the TeX in base64url without padding, then the room after
    // the formula with two decimals when there is any.
    QString id() const;
    QString url() const;
    // The TeX between its dollar delimiters ("$$" for display).
    QString source() const;

    // The fields after the scheme; nothing when there are fewer than seven.
    // Numbers are taken as written (0 when not numbers): a reader that trusts
    // no one bounds them. Fields after the eighth are ignored.
    static std::optional<MathImageUrl> fromId(const QString& id);
    // A whole URL; nothing unless it starts with the scheme.
    static std::optional<MathImageUrl> fromUrl(const QString& url);
};
