import { QuitGate } from './QuitGate';
import { useServices } from './services';
import { WorkspaceScreens } from './workspace';

/** The root the boot renders until the application shell takes its place. */
export function App() {
  const { system } = useServices();
  return (
    <main data-testid="app-root" data-keys={system.keyStyle()} data-file-manager={system.systemWords().fileManager}>
      Vorlandine
      <WorkspaceScreens />
      <QuitGate />
    </main>
  );
}
