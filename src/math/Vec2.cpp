#include "math/Vec2.h"

#include <algorithm>
#include <cmath>

#include "math/Math.h"
#include "math/internal/Clamp.h"

namespace ox {

namespace {

// The three determinants of the line tests for AB against CD.
struct LineTerms {
    float denom;
    float sNum;
    float tNum;
};

LineTerms lineTerms(const Vec2 &A, const Vec2 &B, const Vec2 &C, const Vec2 &D) {
    const float abx = B.x - A.x;
    const float aby = B.y - A.y;
    const float cdx = D.x - C.x;
    const float cdy = D.y - C.y;
    const float acx = A.x - C.x;
    const float acy = A.y - C.y;
    return {cdy * abx - cdx * aby, cdx * acy - cdy * acx, abx * acy - aby * acx};
}

bool linesDefined(const Vec2 &A, const Vec2 &B, const Vec2 &C, const Vec2 &D) {
    return !(A == B) && !(C == D);
}

} // namespace

void Vec2::add(const Vec2 &a, const Vec2 &b, Vec2 *dst) {
    dst->x = a.x + b.x;
    dst->y = a.y + b.y;
}

void Vec2::subtract(const Vec2 &a, const Vec2 &b, Vec2 *dst) {
    dst->x = a.x - b.x;
    dst->y = a.y - b.y;
}

void Vec2::clamp(const Vec2 &min, const Vec2 &max) { clamp(*this, min, max, this); }

void Vec2::clamp(const Vec2 &v, const Vec2 &min, const Vec2 &max, Vec2 *dst) {
    dst->x = math::clampComponent(v.x, min.x, max.x);
    dst->y = math::clampComponent(v.y, min.y, max.y);
}

float Vec2::distance(const Vec2 &v) const {
    const float dx = v.x - x;
    const float dy = v.y - y;
    return std::sqrt(dx * dx + dy * dy);
}

float Vec2::length() const { return std::sqrt(x * x + y * y); }

void Vec2::normalize() {
    const float n = x * x + y * y;
    if (n > 0.0F) {
        const float inv = 1.0F / std::sqrt(n);
        x *= inv;
        y *= inv;
    }
}

Vec2 Vec2::getNormalized() const {
    Vec2 v(*this);
    v.normalize();
    return v;
}

void Vec2::rotate(const Vec2 &point, float angle) {
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    if (point == ZERO) {
        const float nx = x * c - y * s;
        y = x * s + y * c;
        x = nx;
        return;
    }
    const float dx = x - point.x;
    const float dy = y - point.y;
    x = dx * c - dy * s + point.x;
    y = dx * s + dy * c + point.y;
}

Vec2 Vec2::rotateByAngle(const Vec2 &pivot, float angle) const {
    Vec2 v(*this);
    v.rotate(pivot, angle);
    return v;
}

bool Vec2::equals(const Vec2 &v) const {
    return std::fabs(x - v.x) < math::EPSILON && std::fabs(y - v.y) < math::EPSILON;
}

bool Vec2::fuzzyEquals(const Vec2 &v, float tolerance) const {
    return x - tolerance <= v.x && v.x <= x + tolerance && y - tolerance <= v.y && v.y <= y + tolerance;
}

float Vec2::angle(const Vec2 &a, const Vec2 &b) {
    const float la = a.lengthSquared();
    const float lb = b.lengthSquared();
    if (la == 0.0F || lb == 0.0F) {
        return 0.0F;
    }
    // Rounding can push the cosine just past +-1, where acos has no value.
    const float c = std::clamp(dot(a, b) / std::sqrt(la * lb), -1.0F, 1.0F);
    return std::acos(c);
}

bool Vec2::isLineIntersect(const Vec2 &A, const Vec2 &B, const Vec2 &C, const Vec2 &D, float *S, float *T) {
    if (!linesDefined(A, B, C, D)) {
        return false;
    }
    const LineTerms t = lineTerms(A, B, C, D);
    if (t.denom == 0.0F) {
        return false;
    }
    if (S != nullptr) {
        *S = t.sNum / t.denom;
    }
    if (T != nullptr) {
        *T = t.tNum / t.denom;
    }
    return true;
}

bool Vec2::isLineParallel(const Vec2 &A, const Vec2 &B, const Vec2 &C, const Vec2 &D) {
    if (!linesDefined(A, B, C, D)) {
        return false;
    }
    const LineTerms t = lineTerms(A, B, C, D);
    return t.denom == 0.0F && t.sNum != 0.0F && t.tNum != 0.0F;
}

bool Vec2::isLineOverlap(const Vec2 &A, const Vec2 &B, const Vec2 &C, const Vec2 &D) {
    if (!linesDefined(A, B, C, D)) {
        return false;
    }
    const LineTerms t = lineTerms(A, B, C, D);
    return t.denom == 0.0F && (t.sNum == 0.0F || t.tNum == 0.0F);
}

bool Vec2::isSegmentOverlap(const Vec2 &A, const Vec2 &B, const Vec2 &C, const Vec2 &D, Vec2 *S, Vec2 *E) {
    if (!isLineOverlap(A, B, C, D)) {
        return false;
    }
    return isOneDimensionSegmentOverlap(A.x, B.x, C.x, D.x, S ? &S->x : nullptr, E ? &E->x : nullptr) &&
           isOneDimensionSegmentOverlap(A.y, B.y, C.y, D.y, S ? &S->y : nullptr, E ? &E->y : nullptr);
}

bool Vec2::isSegmentIntersect(const Vec2 &A, const Vec2 &B, const Vec2 &C, const Vec2 &D) {
    float s = 0.0F;
    float t = 0.0F;
    return isLineIntersect(A, B, C, D, &s, &t) && s >= 0.0F && s <= 1.0F && t >= 0.0F && t <= 1.0F;
}

Vec2 Vec2::getIntersectPoint(const Vec2 &A, const Vec2 &B, const Vec2 &C, const Vec2 &D) {
    float s = 0.0F;
    if (!isLineIntersect(A, B, C, D, &s, nullptr)) {
        return ZERO;
    }
    return {A.x + s * (B.x - A.x), A.y + s * (B.y - A.y)};
}

float crossProduct2Vector(const Vec2 &A, const Vec2 &B, const Vec2 &C, const Vec2 &D) {
    return (B.x - A.x) * (D.y - C.y) - (B.y - A.y) * (D.x - C.x);
}

bool isOneDimensionSegmentOverlap(float A, float B, float C, float D, float *S, float *E) {
    const float abMin = std::min(A, B);
    const float abMax = std::max(A, B);
    const float cdMin = std::min(C, D);
    const float cdMax = std::max(C, D);
    if (cdMin > abMax || abMin > cdMax) {
        return false;
    }
    float start = cdMin;
    float end = cdMax;
    if (cdMin <= abMin && abMin <= cdMax) {
        start = abMin;
        end = std::min(cdMax, abMax);
    } else if (cdMin <= abMax && abMax <= cdMax) {
        end = abMax;
    }
    if (S != nullptr) {
        *S = start;
    }
    if (E != nullptr) {
        *E = end;
    }
    return true;
}

} // namespace ox
