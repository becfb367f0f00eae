#pragma once
// A field of an owner that observers follow: a getter, a setter that notifies only when
// the new whole value differs from the current one, and an edit function that changes the field
// in place and always notifies. The owner declares the signal `<name>Changed()` itself.
#define VESK_OBSERVED_FIELD(Type, name, Name)                                                                \
public:                                                                                                      \
    const Type& name() const { return m_##name; }                                                            \
    void set##Name(const Type& value)                                                                        \
    {                                                                                                        \
        if (m_##name == value)                                                                               \
            return;                                                                                          \
        m_##name = value;                                                                                    \
        Q_EMIT name##Changed();                                                                              \
    }                                                                                                        \
    template <class Fn> void edit##Name(Fn&& fn)                                                             \
    {                                                                                                        \
        fn(m_##name);                                                                                        \
        Q_EMIT name##Changed();                                                                              \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    Type m_##name{};
