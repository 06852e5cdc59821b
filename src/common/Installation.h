#pragma once
#include <QString>

namespace trellant {

// Values that differ per site (addresses, default passwords) come from the
// installation's environment rather than being built into the program.

// The value of the environment variable envName, or fallback when it is
// unset or empty.
inline QString installationSetting(const char *envName, const QString &fallback)
{
    const QString value = qEnvironmentVariable(envName);
    return value.isEmpty() ? fallback : value;
}

// Where users are told to turn for help: TRELLANT_SUPPORT_ADDRESS.
inline QString supportAddress()
{
    return installationSetting("TRELLANT_SUPPORT_ADDRESS", QStringLiteral("your support team"));
}

// The password offered for a new Oracle connection:
// TRELLANT_ORACLE_DEFAULT_PASSWORD, empty when unset.
inline QString defaultOraclePassword()
{
    return installationSetting("TRELLANT_ORACLE_DEFAULT_PASSWORD", QString());
}

// The contact shown in the About box: TRELLANT_CONTACT_EMAIL.
inline QString contactEmail()
{
    return installationSetting("TRELLANT_CONTACT_EMAIL", QStringLiteral("trellant@example.org"));
}

} // namespace trellant
