#pragma once
// ChunkedList<T>: a sequence held in chunks of a few dozen values, each chunk shared
// copy-on-write between the copies of the list. Copying a list copies only its chunk pointers,
// and changing one value of a copy copies only that value's chunk; so an edit of a long list
// that someone else still holds (the readers' snapshot, an undo step) costs the few values near
// the change, not the whole list.
//
// The interface follows std::vector's: indexing, random-access iterators, push_back, insert and
// erase at a position, erase_if. Reading through a const list (or const iterators) never copies;
// a value reached through a non-const accessor or iterator first has its chunk made the list's
// own. As with Payload, a reference taken that way is valid until the list is next copied,
// changed in length, or erased from.
//
// `==` compares the values, skipping the chunks both lists share.
#include <algorithm>
#include <atomic>
#include <compare>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace vesk {

template <class T>
class ChunkedList {
    using Chunk = std::vector<T>;

public:
    // A chunk grows to twice this before it is split; a list built by appending fills its
    // chunks to this.
    static constexpr std::size_t kChunk = 64;

    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;

    template <bool Const>
    class Iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const T*, T*>;
        using reference = std::conditional_t<Const, const T&, T&>;
        using List = std::conditional_t<Const, const ChunkedList, ChunkedList>;

        Iterator() = default;
        Iterator(List* list, size_type chunk, size_type offset) : m_list(list), m_chunk(chunk), m_offset(offset) {}
        // A mutable iterator converts to a const one.
        template <bool C = Const, std::enable_if_t<C, int> = 0>
        Iterator(const Iterator<false>& other) : m_list(other.m_list), m_chunk(other.m_chunk), m_offset(other.m_offset)
        {
        }

        reference operator*() const
        {
            if constexpr (Const)
                return (*m_list->m_chunks[m_chunk])[m_offset];
            else
                return m_list->own(m_chunk)[m_offset];
        }
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return *(*this + n); }

        Iterator& operator++()
        {
            if (++m_offset == m_list->m_chunks[m_chunk]->size()) {
                ++m_chunk;
                m_offset = 0;
            }
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        Iterator& operator--()
        {
            if (m_offset == 0) {
                --m_chunk;
                m_offset = m_list->m_chunks[m_chunk]->size() - 1;
            } else {
                --m_offset;
            }
            return *this;
        }
        Iterator operator--(int)
        {
            Iterator before = *this;
            --*this;
            return before;
        }
        Iterator& operator+=(difference_type n)
        {
            if (n == 0)
                return *this;
            const size_type at = size_type(difference_type(index()) + n);
            const auto [chunk, offset] = m_list->place(at);
            m_chunk = chunk;
            m_offset = offset;
            return *this;
        }
        Iterator& operator-=(difference_type n) { return *this += -n; }
        friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
        friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b)
        {
            return difference_type(a.index()) - difference_type(b.index());
        }

        friend bool operator==(const Iterator& a, const Iterator& b)
        {
            return a.m_chunk == b.m_chunk && a.m_offset == b.m_offset;
        }
        friend auto operator<=>(const Iterator& a, const Iterator& b)
        {
            if (const auto c = a.m_chunk <=> b.m_chunk; c != 0)
                return c;
            return a.m_offset <=> b.m_offset;
        }

        // The position in the list.
        size_type index() const { return m_list->startOf(m_chunk) + m_offset; }

    private:
        friend class ChunkedList;
        template <bool>
        friend class Iterator;
        List* m_list = nullptr;
        size_type m_chunk = 0;   // m_list->m_chunks.size() at the end
        size_type m_offset = 0;  // 0 at the end
    };

    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    ChunkedList() = default;
    ChunkedList(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
    // From a vector (or any range of values): filled chunk by chunk.
    ChunkedList(const std::vector<T>& values) { assign(values.begin(), values.end()); }
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    ChunkedList(It first, It last)
    {
        assign(first, last);
    }
    ChunkedList& operator=(std::initializer_list<T> values)
    {
        assign(values.begin(), values.end());
        return *this;
    }

    template <class It>
    void assign(It first, It last)
    {
        clear();
        for (; first != last; ++first)
            push_back(*first);
    }

    size_type size() const noexcept { return m_ends.empty() ? 0 : m_ends.back(); }
    bool empty() const noexcept { return m_ends.empty(); }
    // Kept for the vector's interface: chunks are made as the list grows.
    void reserve(size_type) noexcept {}
    void clear() noexcept
    {
        m_chunks.clear();
        m_ends.clear();
    }

    const T& operator[](size_type i) const
    {
        const auto [chunk, offset] = place(i);
        return (*m_chunks[chunk])[offset];
    }
    T& operator[](size_type i)
    {
        const auto [chunk, offset] = place(i);
        return own(chunk)[offset];
    }
    const T& front() const { return m_chunks.front()->front(); }
    const T& back() const { return m_chunks.back()->back(); }
    T& front() { return own(0).front(); }
    T& back() { return own(m_chunks.size() - 1).back(); }

    const_iterator begin() const noexcept { return const_iterator(this, 0, 0); }
    const_iterator end() const noexcept { return const_iterator(this, m_chunks.size(), 0); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    iterator begin() noexcept { return iterator(this, 0, 0); }
    iterator end() noexcept { return iterator(this, m_chunks.size(), 0); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }

    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }
    template <class... Args>
    T& emplace_back(Args&&... args)
    {
        if (m_chunks.empty() || m_chunks.back()->size() >= kChunk) {
            m_chunks.push_back(std::make_shared<Chunk>());
            m_ends.push_back(size());
        }
        Chunk& last = own(m_chunks.size() - 1);
        last.emplace_back(std::forward<Args>(args)...);
        ++m_ends.back();
        return last.back();
    }

    void pop_back() { erase(end() - 1); }

    // Inserts before `pos`; the iterator to the value inserted.
    iterator insert(const_iterator pos, const T& value) { return emplace(pos, value); }
    iterator insert(const_iterator pos, T&& value) { return emplace(pos, std::move(value)); }
    template <class... Args>
    iterator emplace(const_iterator pos, Args&&... args)
    {
        if (pos.m_chunk == m_chunks.size()) {
            emplace_back(std::forward<Args>(args)...);
            return iterator(this, m_chunks.size() - 1, m_chunks.back()->size() - 1);
        }
        size_type chunk = pos.m_chunk;
        size_type offset = pos.m_offset;
        Chunk& c = own(chunk);
        c.emplace(c.begin() + difference_type(offset), std::forward<Args>(args)...);
        shiftEnds(chunk, 1);
        if (c.size() >= 2 * kChunk) {
            split(chunk);
            if (offset >= m_chunks[chunk]->size()) {
                offset -= m_chunks[chunk]->size();
                ++chunk;
            }
        }
        return iterator(this, chunk, offset);
    }

    // Erases the value at `pos`; the iterator to the one after it.
    iterator erase(const_iterator pos)
    {
        const size_type chunk = pos.m_chunk;
        Chunk& c = own(chunk);
        c.erase(c.begin() + difference_type(pos.m_offset));
        shiftEnds(chunk, -1);
        if (c.empty()) {
            m_chunks.erase(m_chunks.begin() + difference_type(chunk));
            m_ends.erase(m_ends.begin() + difference_type(chunk));
            return iterator(this, chunk, 0);
        }
        if (pos.m_offset == c.size())
            return iterator(this, chunk + 1, 0);
        return iterator(this, chunk, pos.m_offset);
    }
    iterator erase(const_iterator first, const_iterator last)
    {
        const size_type at = first.index();
        for (size_type n = size_type(last - first); n > 0; --n)
            first = erase(first);
        return begin() + difference_type(at);
    }

    // Erases every value `pred` holds for, asking it once per value; how many. Chunks with none
    // of them stay shared.
    template <class Pred>
    size_type eraseIf(Pred pred)
    {
        size_type erased = 0;
        for (size_type i = 0; i < m_chunks.size(); ++i) {
            const Chunk& c = *m_chunks[i];
            const auto first = std::find_if(c.begin(), c.end(), std::ref(pred));
            if (first == c.end())
                continue;
            const difference_type at = first - c.begin();
            Chunk& mine = own(i);
            auto out = mine.begin() + at;
            for (auto it = out + 1; it != mine.end(); ++it)
                if (!pred(std::as_const(*it)))
                    *out++ = std::move(*it);
            erased += size_type(mine.end() - out);
            mine.erase(out, mine.end());
        }
        if (erased == 0)
            return 0;
        // Chunks left empty go; the ends are counted again.
        std::erase_if(m_chunks, [](const std::shared_ptr<Chunk>& c) { return c->empty(); });
        m_ends.clear();
        size_type end = 0;
        for (const auto& c : m_chunks)
            m_ends.push_back(end += c->size());
        return erased;
    }

    // The values as a plain vector (a copy).
    std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }

    // True when both hold the very same chunks (a cheap test that implies equality).
    bool sharesWith(const ChunkedList& other) const noexcept { return m_chunks == other.m_chunks; }
    // The number of values that start both lists and share their chunks, and the number that
    // end both, counted by whole chunks: those values are equal without comparing them.
    size_type sharedHead(const ChunkedList& other) const noexcept
    {
        size_type n = 0;
        for (size_type i = 0; i < m_chunks.size() && i < other.m_chunks.size() && m_chunks[i] == other.m_chunks[i]; ++i)
            n = m_ends[i];
        return n;
    }
    size_type sharedTail(const ChunkedList& other) const noexcept
    {
        size_type n = 0;
        for (size_type a = m_chunks.size(), b = other.m_chunks.size(); a > 0 && b > 0 && m_chunks[a - 1] == other.m_chunks[b - 1];
             --a, --b)
            n += m_chunks[a - 1]->size();
        return n;
    }

    friend bool operator==(const ChunkedList& a, const ChunkedList& b) { return equal(a, b); }
    friend bool operator==(const ChunkedList& a, const std::vector<T>& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    static bool equal(const ChunkedList& a, const ChunkedList& b)
    {
        if (a.size() != b.size())
            return false;
        auto i = a.begin();
        auto j = b.begin();
        while (i != a.end()) {
            // Both at the start of the same chunk: its values are equal.
            if (i.m_offset == 0 && j.m_offset == 0 && a.m_chunks[i.m_chunk] == b.m_chunks[j.m_chunk]) {
                ++i.m_chunk;
                ++j.m_chunk;
                continue;
            }
            if (!(*i == *j))
                return false;
            ++i;
            ++j;
        }
        return true;
    }

    // The chunk and the offset in it of the value at `i` (`size()` gives the end).
    std::pair<size_type, size_type> place(size_type i) const
    {
        const auto it = std::upper_bound(m_ends.begin(), m_ends.end(), i);
        const size_type chunk = size_type(it - m_ends.begin());
        return {chunk, chunk == m_ends.size() ? 0 : i - startOf(chunk)};
    }
    size_type startOf(size_type chunk) const { return chunk == 0 ? 0 : m_ends[chunk - 1]; }

    // The chunk, copied first when another list shares it.
    Chunk& own(size_type chunk)
    {
        std::shared_ptr<Chunk>& c = m_chunks[chunk];
        if (c.use_count() > 1) {
            auto copy = std::make_shared<Chunk>();
            copy->reserve(c->size() + 1);  // room for the value a write often adds
            copy->assign(c->begin(), c->end());
            c = std::move(copy);
        }
        // Pairs with the release of the last other owner, so its reads come before our writes.
        std::atomic_thread_fence(std::memory_order_acquire);
        return *c;
    }
    void shiftEnds(size_type from, difference_type by)
    {
        for (size_type i = from; i < m_ends.size(); ++i)
            m_ends[i] = size_type(difference_type(m_ends[i]) + by);
    }
    // Splits a full chunk (the list's own) in two halves.
    void split(size_type chunk)
    {
        Chunk& c = *m_chunks[chunk];
        const size_type half = c.size() / 2;
        auto second = std::make_shared<Chunk>();
        second->assign(std::make_move_iterator(c.begin() + difference_type(half)), std::make_move_iterator(c.end()));
        c.erase(c.begin() + difference_type(half), c.end());
        m_chunks.insert(m_chunks.begin() + difference_type(chunk) + 1, std::move(second));
        m_ends.insert(m_ends.begin() + difference_type(chunk), startOf(chunk) + half);
    }

    std::vector<std::shared_ptr<Chunk>> m_chunks;  // none empty
    std::vector<size_type> m_ends;                 // the index after each chunk's last value
};

// std::erase_if's counterpart.
template <class T, class Pred>
std::size_t erase_if(ChunkedList<T>& list, Pred pred)
{
    return list.eraseIf(std::move(pred));
}

} // namespace vesk
