// Failures raised by the panel's layers. Every message is French, in UTF-8,
// and is what the operator reads in the error report.
#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

// Base of every failure the panel reports to the operator.
class PanelFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A port access the process is not allowed to make.
class EPrivilege : public PanelFailure {
public:
    EPrivilege() : PanelFailure("Instruction privilégiée") {}
};

// The card never ended a conversion within the wait bound.
class ECardTimeout : public PanelFailure {
public:
    using PanelFailure::PanelFailure;
};

// No card answers at its address: the empty bus reads all ones.
class ENoCard : public PanelFailure {
public:
    ENoCard()
        : PanelFailure("Aucune carte ne répond au port 0x250 : vérifier qu'elle est bien enfoncée dans "
                       "son connecteur et que son adresse est réglée sur 0x250") {}
};

// An access outside the card's register table (caught by the simulated card).
class ECardMisuse : public PanelFailure {
public:
    using PanelFailure::PanelFailure;
};

// A text that is not a number.
class EConvertError : public PanelFailure {
public:
    using PanelFailure::PanelFailure;
};

// A finite extended value that does not fit in a double.
class EOverflow : public PanelFailure {
public:
    EOverflow() : PanelFailure("Débordement en virgule flottante") {}
};

// An output value with a digit selector left without an entry.
class EIncompleteValue : public PanelFailure {
public:
    EIncompleteValue()
        : PanelFailure("Valeur incomplète : choisir un chiffre dans chaque case") {}
};

}  // namespace vantrel
