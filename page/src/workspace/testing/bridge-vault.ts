// Test support: the workspace's file port spoken over a bridge, as the command client does.
import type { NativeBridge } from '../../storage/bridge';
import type { ReadResult, VaultEntry, VaultPort, WriteOutcome } from '../vault-port';

export function bridgeVault(bridge: NativeBridge): VaultPort & { calls: string[] } {
  const calls: string[] = [];
  const call = <T>(command: string, args: Record<string, unknown>) => {
    calls.push(`${command} ${Object.values(args)[0] ?? ''}`);
    return bridge.invoke(command, args) as Promise<T>;
  };
  const createOnly = async (rel: string, out: Promise<WriteOutcome>) => {
    const o = await out;
    if (o.status !== 'ok') throw `\u201c${rel}\u201d is already there, so it was left alone.`;
    return o.hash;
  };
  return {
    calls,
    list: (relDir) => call<VaultEntry[]>('vault_list', { relDir }),
    read: (rel) => call<ReadResult>('vault_read', { rel }),
    write: (rel, content, expected, rebasable = false) => call<WriteOutcome>('vault_write', { rel, content, expected, rebasable }),
    create: (rel, content) => createOnly(rel, call('vault_write', { rel, content, expected: '', rebasable: false })),
    createBinary: (rel, base64) => createOnly(rel, call('vault_create_binary', { rel, base64 })),
    rename: (from, to) => call<void>('vault_rename', { from, to }),
  };
}
