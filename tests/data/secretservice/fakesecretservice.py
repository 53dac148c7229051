#!/usr/bin/python3
"""A desktop secret service that keeps its items in memory, for tests of the
program's secret-service back end: one collection (the alias "default"),
never locked, plain sessions only. Runs on the bus that
DBUS_SESSION_BUS_ADDRESS names until it is killed."""
import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SERVICE = 'org.freedesktop.Secret.Service'
COLLECTION = 'org.freedesktop.Secret.Collection'
ITEM = 'org.freedesktop.Secret.Item'
SESSION = 'org.freedesktop.Secret.Session'
PROPERTIES = 'org.freedesktop.DBus.Properties'
BASE = '/org/freedesktop/secrets'
DEFAULT = BASE + '/collection/default'
# Clients may reach the default collection through its alias path.
ALIAS = BASE + '/aliases/default'


class NotSupported(dbus.DBusException):
    _dbus_error_name = 'org.freedesktop.DBus.Error.NotSupported'


class NoSuchObject(dbus.DBusException):
    _dbus_error_name = 'org.freedesktop.Secret.Error.NoSuchObject'


class WithProperties(dbus.service.Object):
    interface = ''

    def properties(self):
        return {}

    @dbus.service.method(PROPERTIES, in_signature='ss', out_signature='v')
    def Get(self, interface, name):
        return self.properties()[name]

    @dbus.service.method(PROPERTIES, in_signature='s', out_signature='a{sv}')
    def GetAll(self, interface):
        return self.properties() if interface == self.interface else {}

    @dbus.service.method(PROPERTIES, in_signature='ssv')
    def Set(self, interface, name, value):
        raise NotSupported('read-only')


class Session(dbus.service.Object):
    @dbus.service.method(SESSION)
    def Close(self):
        self.remove_from_connection()


class Item(WithProperties):
    interface = ITEM

    def __init__(self, bus, path, label, attributes, secret, content_type):
        super().__init__(bus, path)
        self.path, self.label, self.attributes = path, label, attributes
        self.secret, self.content_type = secret, content_type

    def properties(self):
        return {'Locked': dbus.Boolean(False), 'Label': dbus.String(self.label),
                'Attributes': dbus.Dictionary(self.attributes, signature='ss'),
                'Created': dbus.UInt64(0), 'Modified': dbus.UInt64(0)}

    def secret_struct(self, session):
        return dbus.Struct((dbus.ObjectPath(session), dbus.ByteArray(b''),
                            dbus.ByteArray(self.secret), dbus.String(self.content_type)),
                           signature='oayays')

    @dbus.service.method(ITEM, in_signature='o', out_signature='(oayays)')
    def GetSecret(self, session):
        return self.secret_struct(session)


class Collection(WithProperties):
    interface = COLLECTION
    SUPPORTS_MULTIPLE_OBJECT_PATHS = True

    def __init__(self, bus):
        super().__init__(bus, DEFAULT)
        self.add_to_connection(bus, ALIAS)
        self.bus, self.items, self.count = bus, {}, 0

    def properties(self):
        return {'Items': dbus.Array(list(self.items), signature='o'),
                'Label': dbus.String('default'), 'Locked': dbus.Boolean(False),
                'Created': dbus.UInt64(0), 'Modified': dbus.UInt64(0)}

    def search(self, attributes):
        return [path for path, item in self.items.items()
                if all(item.attributes.get(k) == v for k, v in attributes.items())]

    @dbus.service.method(COLLECTION, in_signature='a{sv}(oayays)b', out_signature='oo',
                         byte_arrays=True)
    def CreateItem(self, properties, secret, replace):
        attributes = {str(k): str(v) for k, v in
                      properties.get(ITEM + '.Attributes', {}).items()}
        label = str(properties.get(ITEM + '.Label', ''))
        if replace:
            for path in self.search(attributes):
                if self.items[path].attributes == attributes:
                    self.items.pop(path).remove_from_connection()
        self.count += 1
        path = DEFAULT + '/' + str(self.count)
        self.items[path] = Item(self.bus, path, label, attributes, bytes(secret[2]),
                                str(secret[3]))
        return dbus.ObjectPath(path), dbus.ObjectPath('/')

    @dbus.service.method(COLLECTION, in_signature='a{ss}', out_signature='ao')
    def SearchItems(self, attributes):
        return dbus.Array(self.search(attributes), signature='o')


class Service(WithProperties):
    interface = SERVICE

    def __init__(self, bus):
        super().__init__(bus, BASE)
        self.bus, self.sessions = bus, 0
        self.collection = Collection(bus)

    def properties(self):
        return {'Collections': dbus.Array([DEFAULT], signature='o')}

    @dbus.service.method(SERVICE, in_signature='sv', out_signature='vo')
    def OpenSession(self, algorithm, argument):
        if algorithm != 'plain':
            raise NotSupported('only plain sessions')
        self.sessions += 1
        path = BASE + '/session/' + str(self.sessions)
        Session(self.bus, path)
        return dbus.String('', variant_level=1), dbus.ObjectPath(path)

    @dbus.service.method(SERVICE, in_signature='a{ss}', out_signature='aoao')
    def SearchItems(self, attributes):
        return (dbus.Array(self.collection.search(attributes), signature='o'),
                dbus.Array([], signature='o'))

    @dbus.service.method(SERVICE, in_signature='ao', out_signature='aoo')
    def Unlock(self, objects):
        return dbus.Array(objects, signature='o'), dbus.ObjectPath('/')

    @dbus.service.method(SERVICE, in_signature='ao', out_signature='aoo')
    def Lock(self, objects):
        return dbus.Array([], signature='o'), dbus.ObjectPath('/')

    @dbus.service.method(SERVICE, in_signature='aoo', out_signature='a{o(oayays)}')
    def GetSecrets(self, items, session):
        found = {}
        for path in items:
            item = self.collection.items.get(str(path))
            if item is not None:
                found[dbus.ObjectPath(path)] = item.secret_struct(session)
        return dbus.Dictionary(found, signature='o(oayays)')

    @dbus.service.method(SERVICE, in_signature='a{sv}s', out_signature='oo')
    def CreateCollection(self, properties, alias):
        return dbus.ObjectPath(DEFAULT), dbus.ObjectPath('/')

    @dbus.service.method(SERVICE, in_signature='s', out_signature='o')
    def ReadAlias(self, name):
        return dbus.ObjectPath(DEFAULT if name == 'default' else '/')


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    service = Service(bus)
    name = dbus.service.BusName('org.freedesktop.secrets', bus)
    GLib.MainLoop().run()
    del service, name


if __name__ == '__main__':
    main()
